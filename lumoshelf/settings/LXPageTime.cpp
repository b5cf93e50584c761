/*
 * The Date & Time page sets the reader's clock from a calendar and a time edit, which are filled
 * with the PC's current time when the page is first shown. Update Now resets both to the current
 * time and sends a command-file copy right away through a progress dialog. OnApply queues a copy
 * only when the date or time differs from the remembered start. The time edit uses 12- or 24-hour
 * display: it follows the format page's choice once that page has been shown, and the reader's
 * status otherwise.
 */
#include "settings/LXPageTime.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "lumolink/LumoConnect.h"
#include "settings/LXPageTimeFmt.h"
#include "transfers/LXProgressDlg.h"

namespace {

// h and H show the hour without a leading zero, and AP adds AM or PM. For example, 15:07 shows as
// "3:07 PM" or "15:07".
const QString k12HourDisplay = QStringLiteral("h:mm AP");
const QString k24HourDisplay = QStringLiteral("H:mm");

}  // namespace

CLXPageTime::CLXPageTime(CLumoConnect& reader, CLXJobStarter& jobs,
                         std::vector<std::string>& sendList, UserPrompts& prompts,
                         const CLXPageTimeFmt* formatPage, QWidget* parent)
    : CLXConfigPage(tr("Date && Time"), reader, sendList, prompts, parent),
      m_jobs(jobs),
      m_formatPage(formatPage),
      m_calendar(new QCalendarWidget),
      m_time(new QTimeEdit) {
    m_calendar->setObjectName("date");
    m_time->setObjectName("time");
    auto* dateLabel = new QLabel(tr("&Date:"));
    dateLabel->setBuddy(m_calendar);
    auto* timeLabel = new QLabel(tr("&Time:"));
    timeLabel->setBuddy(m_time);
    auto* updateNow = new QPushButton(tr("Update &Now"));
    updateNow->setObjectName("updateNow");
    auto* systemTime = new QGroupBox(tr("Use current system time"));
    auto* systemLayout = new QVBoxLayout(systemTime);
    systemLayout->addWidget(updateNow);

    auto* grid = new QGridLayout(this);
    grid->addWidget(dateLabel, 0, 0, Qt::AlignTop);
    grid->addWidget(m_calendar, 0, 1);
    grid->addWidget(timeLabel, 1, 0);
    grid->addWidget(m_time, 1, 1, Qt::AlignLeft);
    grid->addWidget(systemTime, 2, 0, 1, 2);
    grid->setRowStretch(3, 1);
    connect(updateNow, &QPushButton::clicked, this, &CLXPageTime::OnUpdateNow);
}

bool CLXPageTime::Is12HourInForce() {
    // The format page's choice counts only after it has been shown, because its buttons are empty
    // until then.
    if (m_formatPage != nullptr && m_formatPage->WasShown()) return m_formatPage->Is12HourChosen();
    CLumoStatus::EB_TIME_FORMAT format;
    Reader().GetStatus()->GetTimeFormatA(format);
    return format.format == CLumoStatus::TIMEFMT_12_HOUR;
}

void CLXPageTime::OnFirstShow() {
    ShowCurrentTime();
    RememberStart();
}

void CLXPageTime::OnSetActive() {
    // The format is checked each time the page becomes active, so a change made on the format page
    // shows here.
    m_time->setDisplayFormat(Is12HourInForce() ? k12HourDisplay : k24HourDisplay);
}

void CLXPageTime::ShowCurrentTime() {
    const QDateTime now = QDateTime::currentDateTime();
    m_calendar->setSelectedDate(now.date());
    m_time->setTime(now.time());
}

void CLXPageTime::RememberStart() {
    m_startDate = m_calendar->selectedDate();
    m_startTime = m_time->time();
}

void CLXPageTime::WriteDateAndTime() {
    const QDate date = m_calendar->selectedDate();
    const QTime time = m_time->time();
    CLumoCmd& cmd = *Reader().GetCmds();
    cmd.ReOpen();
    // The date is passed in day, month, year order.
    cmd.SetDate(date.day(), date.month(), date.year());
    cmd.SetTime(time.hour(), time.minute(), time.second());
    cmd.Close();
}

void CLXPageTime::OnUpdateNow() {
    ShowCurrentTime();
    WriteDateAndTime();
    const std::string copy = CopyCommandFile("time");
    if (copy.empty()) return;
    // Any earlier progress dialog is deleted before a new one is made. Deleting a null pointer
    // does nothing.
    delete m_progress;
    m_progress = new CLXProgressDlg(this, m_jobs, Prompts());
    // No window is given to receive the end of this send.
    m_progress->StartSendJob({copy}, nullptr);
    // The sent values become the new start, so OnApply does not queue the same date and time
    // again.
    RememberStart();
}

bool CLXPageTime::OnApply() {
    // An unchanged date and time write nothing and the apply succeeds.
    if (m_calendar->selectedDate() == m_startDate && m_time->time() == m_startTime) return true;
    WriteDateAndTime();
    return AppendCommandFileCopy("time");
}
