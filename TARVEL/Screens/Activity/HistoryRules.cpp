#include "TARVEL/Screens/Activity/HistoryRules.hpp"

namespace tarvel {

DayClock DayClock::current()
{
    return {QDateTime::currentDateTime(), QTimeZone::systemTimeZone(), QLocale()};
}

QDateTime DayClock::local(std::chrono::system_clock::time_point time) const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms, zone);
}

QDate DayClock::dayOf(std::chrono::system_clock::time_point time) const { return local(time).date(); }

QString dayTitle(QDate day, const DayClock& clock)
{
    const QDate today = clock.now.toTimeZone(clock.zone).date();
    if (day == today)
        return QStringLiteral("Today");
    if (day == today.addDays(-1))
        return QStringLiteral("Yesterday");
    // Weekday and month names follow the locale; the year shows only outside the current one, so
    // the same date a year apart never shares a title.
    const bool thisYear = day.year() == today.year();
    return clock.locale.toString(day, thisYear ? QStringLiteral("dddd, MMM d") : QStringLiteral("dddd, MMM d, yyyy"));
}

QString shortTime(QTime time, const QLocale& locale)
{
    // The format without its seconds field and the separator written before it ("HH:mm:ss" to
    // "HH:mm", "h:mm:ss AP" to "h:mm AP"); quoted literal text stays as it is.
    const QString format = locale.timeFormat(QLocale::ShortFormat);
    QString kept;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u's') {
            kept += c;
            continue;
        }
        while (!kept.isEmpty() && !kept.back().isLetter() && kept.back() != u'\'')
            kept.chop(1);
        while (i + 1 < format.size() && format[i + 1] == u's')
            ++i;
    }
    return locale.toString(time, kept);
}

} // namespace tarvel
