/*
 * The Date & Time Format page sets the reader's time format (12 or 24 hour plus a separator) and
 * date format (a style from lumo::kDateStyleNames plus a separator), each with a sample line. On
 * first show, the controls are filled from the reader's status and both samples are drawn. User
 * edits set m_timeChanged or m_dateChanged and redraw the matching sample. OnApply writes only the
 * changed formats into the command file and appends a "timefmt" copy. The Date & Time page reads
 * Is12HourChosen from here.
 */
#include "settings/LXPageTimeFmt.h"

#include <QComboBox>
#include <QDateTime>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "lumolink/LumoConnect.h"
#include "settings/DateTimeSamples.h"
#include "settings/SeparatorBox.h"
#include "widgets/TextConversion.h"
#include "widgets/UserPrompts.h"

namespace {

// These are the fallback separators passed to SeparatorOf when reading the separator boxes.
constexpr char kDefaultTimeSeparator = ':';
constexpr char kDefaultDateSeparator = '/';

QLabel* BuddyLabel(const QString& text, QWidget* buddy) {
    auto* label = new QLabel(text);
    label->setBuddy(buddy);
    return label;
}

QLabel* SampleLabel(const char* objectName) {
    auto* label = new QLabel;
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

CLXPageTimeFmt::CLXPageTimeFmt(CLumoConnect& reader, std::vector<std::string>& sendList,
                               UserPrompts& prompts, QWidget* parent)
    : CLXConfigPage(tr("Date && Time Format"), reader, sendList, prompts, parent),
      m_hour12(new QRadioButton(QStringLiteral("12 &hour"))),
      m_hour24(new QRadioButton(QStringLiteral("24 h&our"))),
      m_timeSeparator(NewSeparatorBox("timeSeparator")),
      m_timeSample(SampleLabel("timeSample")),
      m_dateStyle(new QComboBox),
      m_dateSeparator(NewSeparatorBox("dateSeparator")),
      m_dateSample(SampleLabel("dateSample")) {
    m_hour12->setObjectName("hour12");
    m_hour24->setObjectName("hour24");
    m_dateStyle->setObjectName("dateStyle");
    for (const char* name : lumo::kDateStyleNames) m_dateStyle->addItem(QString::fromLatin1(name));
    // Index -1 means no style is selected until the reader's format is read. OnApply writes no
    // date format while it stays -1.
    m_dateStyle->setCurrentIndex(-1);

    auto* hours = new QHBoxLayout;
    hours->addWidget(m_hour12);
    hours->addWidget(m_hour24);
    hours->addStretch();
    auto* timeGroup = new QGroupBox(tr("Time Format"));
    auto* timeForm = new QFormLayout(timeGroup);
    timeForm->addRow(hours);
    timeForm->addRow(BuddyLabel(tr("&Separating Character"), m_timeSeparator), m_timeSeparator);
    timeForm->addRow(tr("Sample Time Display"), m_timeSample);

    auto* dateGroup = new QGroupBox(tr("Date Format"));
    auto* dateForm = new QFormLayout(dateGroup);
    dateForm->addRow(BuddyLabel(tr("&Display Style"), m_dateStyle), m_dateStyle);
    dateForm->addRow(BuddyLabel(tr("Separating &Character"), m_dateSeparator), m_dateSeparator);
    dateForm->addRow(tr("Sample Date Display"), m_dateSample);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(timeGroup);
    layout->addWidget(dateGroup);
    layout->addStretch();

    // Only the user's own changes count: these signals do not fire when the page fills a box.
    const auto timeEdited = [this] {
        m_timeChanged = true;
        ShowTimeSample();
    };
    // clicked, textEdited and activated respond to user actions only, not to setChecked, setText
    // or setCurrentIndex.
    connect(m_hour12, &QRadioButton::clicked, this, timeEdited);
    connect(m_hour24, &QRadioButton::clicked, this, timeEdited);
    connect(m_timeSeparator, &QLineEdit::textEdited, this, timeEdited);
    const auto dateEdited = [this] {
        m_dateChanged = true;
        ShowDateSample();
    };
    connect(m_dateStyle, &QComboBox::activated, this, dateEdited);
    connect(m_dateSeparator, &QLineEdit::textEdited, this, dateEdited);
}

bool CLXPageTimeFmt::Is12HourChosen() const { return m_hour12->isChecked(); }

void CLXPageTimeFmt::OnFirstShow() {
    FillFromReader();
    ShowTimeSample();
    ShowDateSample();
}

void CLXPageTimeFmt::FillFromReader() {
    CLumoStatus& status = *Reader().GetStatus();
    CLumoStatus::EB_TIME_FORMAT time;
    if (status.GetTimeFormatA(time) == EB_ERR_SUCCESS) {
        (time.format == CLumoStatus::TIMEFMT_12_HOUR ? m_hour12 : m_hour24)->setChecked(true);
        m_timeSeparator->setText(SeparatorText(time.separator));
    }
    CLumoStatus::EB_DATE_FORMAT date;
    if (status.GetDateFormatA(date) == EB_ERR_SUCCESS) {
        int style = date.format;
        // A style outside 0..kLastDateStyle is reported and shown as kLastDateStyle. The date is
        // not marked changed, so it is written only if the user then edits it.
        if (style < 0 || style > lumo::kLastDateStyle) {
            Prompts().tell(programName(),
                           tr("The date format specified by the Lumo eBook is not "
                              "supported."),
                           UserPrompts::Icon::Stop);
            style = lumo::kLastDateStyle;
        }
        m_dateStyle->setCurrentIndex(style);
        m_dateSeparator->setText(SeparatorText(date.separator));
    }
}

char CLXPageTimeFmt::TimeSeparator() const {
    return SeparatorOf(*m_timeSeparator, kDefaultTimeSeparator);
}

char CLXPageTimeFmt::DateSeparator() const {
    return SeparatorOf(*m_dateSeparator, kDefaultDateSeparator);
}

void CLXPageTimeFmt::ShowTimeSample() {
    // The sample uses the time at the moment of the call and is redrawn only on an edit or the
    // first show.
    const QTime now = QTime::currentTime();
    m_timeSample->setText(
        toQString(lumo::TimeSample(now.hour(), now.minute(), Is12HourChosen(), TimeSeparator())));
}

void CLXPageTimeFmt::ShowDateSample() {
    const QDate today = QDate::currentDate();
    m_dateSample->setText(toQString(lumo::DateSample(
        m_dateStyle->currentIndex(), today.day(), today.month(), today.year(), DateSeparator())));
}

bool CLXPageTimeFmt::OnApply() {
    const int style = m_dateStyle->currentIndex();
    // The date format is written only when it was edited and a style is selected.
    const bool writeDate = m_dateChanged && style >= 0;
    if (!m_timeChanged && !writeDate) return true;
    CLumoCmd& cmd = *Reader().GetCmds();
    cmd.ReOpen();
    if (m_timeChanged) {
        // The time format is written together with the current separator, even if only the hour
        // choice changed.
        cmd.SetTimeFmt(
            Is12HourChosen() ? CLumoStatus::TIMEFMT_12_HOUR : CLumoStatus::TIMEFMT_24_HOUR,
            TimeSeparator());
    }
    // The combo index is used as the EDATEFMT value, so the order of kDateStyleNames must match
    // that enum.
    if (writeDate) cmd.SetDateFmt(static_cast<CLumoStatus::EDATEFMT>(style), DateSeparator());
    cmd.Close();
    return AppendCommandFileCopy("timefmt");
}
