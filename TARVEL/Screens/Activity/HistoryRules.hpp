#pragma once

// The widget-free rules of the history lists: day sections (items grouped by their calendar day,
// newest day first, each titled "Today", "Yesterday" or a local date) and the texts of one row.
// The clock, time zone and locale are handed in, so a list and its tests agree on "today".

#include <QDate>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace tarvel {

struct DayClock {
    QDateTime now;
    QTimeZone zone;
    QLocale locale;

    // The system's clock, time zone and locale.
    static DayClock current();

    QDate dayOf(std::chrono::system_clock::time_point time) const;
    QDateTime local(std::chrono::system_clock::time_point time) const;
};

// What one history row shows; the amount comes formatted by the caller.
struct TxRowTexts {
    bool incoming = false;
    QString title;
    QString detail;
    QString amount;
    std::optional<QString> sub;
    bool failed = false;
};

template <typename T>
struct DaySection {
    QString title;
    std::vector<T> items;
};

// "Today", "Yesterday", else the weekday, day and month, with the year when it is not this year's.
QString dayTitle(QDate day, const DayClock& clock);

// The time of day as the locale writes it short, hours and minutes only ("14:03", "2:03 PM"):
// the short form of some locales, the C locale's among them, carries seconds.
QString shortTime(QTime time, const QLocale& locale);

template <typename T>
std::vector<DaySection<T>> groupByDay(const std::vector<T>& items,
                                      const std::function<std::chrono::system_clock::time_point(const T&)>& date,
                                      const DayClock& clock = DayClock::current())
{
    std::map<QDate, std::vector<T>, std::greater<>> days;
    for (const auto& item : items)
        days[clock.dayOf(date(item))].push_back(item);
    std::vector<DaySection<T>> sections;
    for (auto& [day, dayItems] : days) {
        std::stable_sort(dayItems.begin(), dayItems.end(),
                         [&](const T& a, const T& b) { return date(a) > date(b); });
        sections.push_back({dayTitle(day, clock), std::move(dayItems)});
    }
    return sections;
}

} // namespace tarvel
