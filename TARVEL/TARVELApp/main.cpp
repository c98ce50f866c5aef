#include "TARVEL/TARVELApp/AppDelegate.hpp"
#include "TARVEL/TARVELApp/SingleInstance.hpp"
#include "TARVEL/Model/Updates.hpp"
#include "TARVEL/Kit/Look.hpp"

#include <QApplication>

#include <memory>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Tarvel"));
    QApplication::setApplicationName(QStringLiteral("Tarvel"));
    // Closing the panel ends the app only where no tray icon could bring it back: the panel
    // controller marks its window so (the tray's panel is a tool window, which never counts).
    QApplication::setQuitOnLastWindowClosed(true);

    tarvel::AppDelegate delegate([] { return std::make_unique<tarvel::Updates>(tarvel::UpdateServices::standard()); });
    // A second launch shows the running app's panel and ends. A screenshot run is a program of
    // its own beside the running app: it neither hands over nor takes launches.
    tarvel::SingleInstance instance;
    if (!tarvel::isScreenshotMode()) {
        const QString instancePath = tarvel::SingleInstance::defaultPath();
        if (tarvel::SingleInstance::askRunning(instancePath))
            return 0;
        instance.listen(instancePath, [&delegate] {
            if (delegate.panel() != nullptr)
                delegate.panel()->show();
        });
    }
    tarvel::AppStart::run(delegate, QApplication::arguments());
    return QApplication::exec();
}
