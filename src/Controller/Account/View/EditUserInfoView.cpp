#include "Controller/Account/View/EditUserInfoView.h"

#include "AppStyle/KeyboardFocusRing.h"
#include "AppStyle/NSColor.h"
#include "Components/LinkedDatePicker.h"
#include "Components/StateButton.h"
#include "Controller/Account/Model/AccountRules.h"
#include "Controller/Account/View/RegionSelectView.h"
#include "Controller/AccountAuthenticate/Model/StringValidation.h"
#include "Controller/AccountAuthenticate/View/TextInputView.h"
#include "Extensions/LocalizedKey.h"
#include "Extensions/StringLocalizable.h"
#include "Extensions/ViewAccessibility.h"
#include "Extensions/ViewPopup.h"
#include "common/GlobalVar.h"
#include "common/LanguageType.h"
#include "common/View/SheetKeys.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QMoveEvent>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const char* const kFieldStyle = "QLineEdit{background:#2A2A2A;border:1px solid #4A4A4A;border-radius:3px;padding:0 8px;color:%1;}";

void colourField(QLineEdit* field, const QColor& colour) {
    field->setStyleSheet(QString::fromLatin1(kFieldStyle).arg(colour.name()));
}

// Set on a button of the sheet while its last press came from the keys, cleared by a click.
const char* const kPressedByKeys = "pressedByKeys";

// The focus moved for a press: by the keys it shows where the keyboard went; after a click it
// moves without a ring, until a key is used.
Qt::FocusReason reasonAfter(const QWidget* presser) {
    return presser->property(kPressedByKeys).toBool() ? Qt::TabFocusReason : Qt::MouseFocusReason;
}

// A read-only field and the button that fills it are one Tab stop and one object for a screen
// reader, the button: named by the field's caption and read with the value the field shows. The
// field is no second named object: it only shows the value (the birthday's holds its button).
void oneStopWithValue(QLineEdit* field, QPushButton* button, QLabel* caption, const QString& captionKey) {
    ViewAccessibility::setCaption(caption, button);
    LocalizedKey::setAccessibleNameLocalizedKey(button, captionKey);
    field->setFocusPolicy(Qt::NoFocus);
    if (button->parentWidget() == field) ViewAccessibility::setRole(field, QAccessible::Pane);
    else ViewAccessibility::setDecorative(field);
    button->setAccessibleDescription(field->text());
    QObject::connect(field, &QLineEdit::textChanged, button, &QWidget::setAccessibleDescription);
}

bool isEmojiPresentation(char32_t c) {
    return (c >= 0x1F000 && c <= 0x1FAFF) || (c >= 0x2600 && c <= 0x27BF) || (c >= 0x231A && c <= 0x23FF) ||
           (c >= 0x2B00 && c <= 0x2BFF) || (c >= 0xFE00 && c <= 0xFE0F);
}
} // namespace

bool EditUserInfoView::Info::isValidNick() const {
    return nick && !nick->isEmpty() && AccountRules::characterCount(*nick) <= 20;
}

EditUserInfoView::EditUserInfoView(QWidget* parent) : AccountSheetView(parent) {
    setObjectName(QStringLiteral("EditUserInfoView"));
    regionCodes = GlobalVar::shareInstance().regionModes();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(8);
    QLabel* title = AccountStyle::label(localizable(QStringLiteral("Modify information")), NSColor::_FFFFFF(), 14, this);
    ViewAccessibility::setTitleLabel(this, title);
    layout->addWidget(title);
    errorLabel = AccountStyle::label(QString(), NSColor::_FF3D3D(), 11, this);
    errorLabel->setObjectName(QStringLiteral("errorLabel"));
    errorLabel->setWordWrap(true);
    errorLabel->hide();
    layout->addWidget(errorLabel);

    // Each caption above its field: every field gets the sheet's whole width, so the longest
    // placeholder of any language shows whole beside the calling code.
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(4);
    auto caption = [this](const QString& key) { return AccountStyle::label(localizable(key), NSColor::_BABABA(), 12, this); };
    auto field = [this](const QString& name) {
        auto* f = new QLineEdit(this);
        f->setObjectName(name);
        f->setFixedHeight(30);
        colourField(f, NSColor::_BABABA());
        f->installEventFilter(this);
        return f;
    };

    nameTextField = field(QStringLiteral("nameTextField"));
    nameTextField->setPlaceholderText(localizable(QStringLiteral("Please enter")));
    nameErrorButton = new QPushButton(nameTextField);
    nameErrorButton->setObjectName(QStringLiteral("nameErrorButton"));
    nameErrorButton->setText(localizable(QStringLiteral("Please enter your name")));
    nameErrorButton->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;color:#FF3D3D;text-align:left;padding-left:8px;}"));
    nameErrorButton->setGeometry(0, 0, 240, 30);
    // A prompt laid over the empty name: an alert named by its text, no Tab stop of its own (the
    // name field under it is one); a click on it puts the cursor in the name.
    nameErrorButton->setFocusPolicy(Qt::NoFocus);
    ViewAccessibility::setRole(nameErrorButton, QAccessible::AlertMessage);
    nameErrorButton->hide();
    // Each field and chooser is named by its caption (the label relation).
    QLabel* nameCaption = caption(QStringLiteral("Name"));
    ViewAccessibility::setCaption(nameCaption, nameTextField);
    grid->addWidget(nameCaption, 0, 0);
    grid->addWidget(nameTextField, 1, 0);

    phoneLabel = caption(QStringLiteral("Email address"));
    // The contact field carries the caption as its name (updateUI).
    ViewAccessibility::setDecorative(phoneLabel);
    phoneCodeMenu = new QComboBox(this);
    phoneCodeMenu->setObjectName(QStringLiteral("phoneCodeMenu"));
    // The choosers take the window's own chooser look (box, drop-down and arrow), like every other
    // chooser of the application.
    phoneCodeMenu->setFixedSize(72, 30);
    // Named apart from the number beside it, which the row's caption names: each is read once.
    LocalizedKey::setAccessibleNameLocalizedKey(phoneCodeMenu, QStringLiteral("Calling code"));
    for (const OVRegionModel& r : regionCodes) phoneCodeMenu->addItem(r.value, r.name);
    if (const auto selected = GlobalVar::shareInstance().selectedRegion()) {
        for (int i = 0; i < regionCodes.size(); ++i) {
            if (regionCodes[i].name == selected->name) {
                phoneCodeMenu->setCurrentIndex(i);
                break;
            }
        }
    }
    accountTextField = field(QStringLiteral("accountTextField"));
    auto* contact = new QHBoxLayout;
    contact->setSpacing(6);
    contact->addWidget(phoneCodeMenu);
    contact->addWidget(accountTextField, 1);
    grid->addWidget(phoneLabel, 2, 0);
    grid->addLayout(contact, 3, 0);

    genderMenu = new QComboBox(this);
    genderMenu->setObjectName(QStringLiteral("genderMenu"));
    genderMenu->setFixedHeight(30);
    genderLabel = AccountStyle::label(localizable(QStringLiteral("Please select")), NSColor::_666666(), 12, genderMenu);
    genderLabel->setGeometry(9, 0, 200, 30);
    genderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    fillGenderMenu();
    QLabel* genderCaption = caption(QStringLiteral("Gender"));
    ViewAccessibility::setCaption(genderCaption, genderMenu);
    grid->addWidget(genderCaption, 4, 0);
    grid->addWidget(genderMenu, 5, 0);

    brithdayTextField = field(QStringLiteral("brithdayTextField"));
    brithdayTextField->setReadOnly(true);
    brithdayTextField->setCursor(Qt::PointingHandCursor);
    brithdayTextField->setPlaceholderText(localizable(QStringLiteral("yyyy-MM-dd")));
    brithdayButton = new QPushButton(brithdayTextField);
    brithdayButton->setObjectName(QStringLiteral("brithdayButton"));
    brithdayButton->setFlat(true);
    brithdayButton->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    // The button lies over the whole field (see eventFilter), so its keyboard ring frames the field.
    brithdayButton->setCursor(Qt::PointingHandCursor);
    QLabel* birthdayCaption = caption(QStringLiteral("Birthday"));
    oneStopWithValue(brithdayTextField, brithdayButton, birthdayCaption, QStringLiteral("Birthday"));
    grid->addWidget(birthdayCaption, 6, 0);
    grid->addWidget(brithdayTextField, 7, 0);

    regionBox = new QWidget(this);
    regionBox->setObjectName(QStringLiteral("regionBox"));
    auto* regionRow = new QHBoxLayout(regionBox);
    regionRow->setContentsMargins(0, 0, 0, 0);
    regionRow->setSpacing(6);
    regionTextField = field(QStringLiteral("regionTextField"));
    regionTextField->setReadOnly(true);
    regionTextField->setPlaceholderText(localizable(QStringLiteral("Province/State")));
    regionButton = new QPushButton(QStringLiteral("…"), regionBox);
    regionButton->setObjectName(QStringLiteral("regionButton"));
    regionButton->setFixedSize(30, 30);
    regionButton->setCursor(Qt::PointingHandCursor);
    regionButton->setStyleSheet(QStringLiteral("QPushButton{background:#4A4A4A;border:none;border-radius:3px;color:#F1F1F1;}"));
    regionRow->addWidget(regionTextField, 1);
    regionRow->addWidget(regionButton);
    regionLabel = caption(QStringLiteral("District"));
    oneStopWithValue(regionTextField, regionButton, regionLabel, QStringLiteral("District"));
    // The field shows what its button chooses; a click on it chooses too.
    regionTextField->setCursor(Qt::PointingHandCursor);
    grid->addWidget(regionLabel, 8, 0);
    grid->addWidget(regionBox, 9, 0);
    layout->addLayout(grid);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cancelButton = new QPushButton(this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    AccountStyle::styleGreyButton(cancelButton, localizable(QStringLiteral("Cancel")), NSColor::_F1F1F1());
    cancelButton->setFixedSize(96, 30);
    confirmButton = new StateButton(this);
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    confirmButton->setText(localizable(QStringLiteral("Confirm")));
    confirmButton->setFixedSize(96, 30);
    buttons->addWidget(cancelButton);
    buttons->addWidget(confirmButton);
    layout->addLayout(buttons);

    for (QLineEdit* f : {nameTextField, accountTextField}) {
        connect(f, &QLineEdit::textEdited, this, [this, f] { controlTextDidChange(f); });
    }
    connect(nameErrorButton, &QPushButton::clicked, this, [this] { nameErrorButtonTapped(); });
    connect(phoneCodeMenu, &QComboBox::activated, this, [this] { phoneCodeMenuChanged(); });
    connect(genderMenu, &QComboBox::activated, this, [this] { genderMenuChanged(); });
    ViewAccessibility::exposeCurrentEntry(phoneCodeMenu);
    ViewAccessibility::exposeCurrentEntry(genderMenu);
    connect(brithdayButton, &QPushButton::clicked, this, [this] { showDate(); });
    for (QPushButton* presser : {brithdayButton, nameErrorButton}) presser->installEventFilter(this);
    connect(regionButton, &QPushButton::clicked, this, [this] { regionButtonTapped(); });
    connect(cancelButton, &QPushButton::clicked, this, [this] { cancelButtonTapped(); });
    connect(confirmButton, &QPushButton::clicked, this, [this] { confirmButtonTapped(); });
    confirmButton->setDefault(true);
    SheetKeys::setCancelButton(cancelButton);
    resize(392, 305);
    addLanguageChangeHandler(this);
}

void EditUserInfoView::fillGenderMenu() {
    const int current = genderMenu->currentIndex();
    genderMenu->clear();
    for (User::Gender g : {User::Gender::Male, User::Gender::Female, User::Gender::No_binary}) genderMenu->addItem(User::desc(g));
    genderMenu->setCurrentIndex(current);
}

QString EditUserInfoView::filterPhone(const QString& text) {
    QString digits;
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits.append(c);
    }
    return digits.left(20);
}

QString EditUserInfoView::filterEmail(const QString& text) {
    static const QString allowed = QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789@.-_+");
    QString kept;
    for (const QString& character : TextInputView::graphemes(text)) {
        if (std::any_of(character.begin(), character.end(), [](QChar c) { return allowed.contains(c); })) kept.append(character);
    }
    QString noEmoji;
    for (char32_t c : kept.toUcs4()) {
        if (!isEmojiPresentation(c)) noEmoji.append(QString::fromUcs4(&c, 1));
    }
    const QStringList characters = TextInputView::graphemes(noEmoji);
    return characters.size() > 64 ? characters.mid(0, 64).join(QString()) : noEmoji;
}

void EditUserInfoView::setError(const std::optional<QString>& error) {
    m_error = error;
    // Set by a press of Confirm: the refusal is spoken each time, wherever the keyboard is.
    ViewAccessibility::showAlertText(errorLabel, error, true);
}

void EditUserInfoView::setNameError(bool on) {
    m_nameError = on;
    if (on) {
        nameTextField->setPlaceholderText(QString());
        colourField(nameTextField, NSColor::_FF3D3D());
        // A name of blanks only is as empty as none, and red blanks show nothing: the prompt says so.
        // Spoken as it shows, wherever the keyboard is.
        if (nameTextField->text().trimmed().isEmpty()) ViewAccessibility::showAlert(nameErrorButton);
    } else {
        nameTextField->setPlaceholderText(localizable(QStringLiteral("Please enter")));
        colourField(nameTextField, NSColor::_BABABA());
    }
}

void EditUserInfoView::setAccountError(bool on) {
    m_accountError = on;
    colourField(accountTextField, on ? NSColor::_FF3D3D() : NSColor::_BABABA());
}

void EditUserInfoView::setUser(const std::optional<User>& user) {
    m_user = user;
    info = Info{};
    if (user) {
        info.nick = user->nickname;
        info.phone = user->phone;
        info.email = user->email;
        info.gender = user->sex;
        info.birthday = user->birthday;
        info.provinceName = user->provinceName;
        info.cityName = user->cityName;
        info.geoCode = user->geoCode;
    }
    info.accountType = User::accountType();
    // The code preselected from the region is only shown: it is sent once the user picks one, or
    // when the stored user had one.
    updateUI();
}

void EditUserInfoView::updateUI() {
    nameTextField->setText(info.nick.value_or(QString()));
    const bool phoneAccount = info.accountType != 2;
    accountTextField->setPlaceholderText(localizable(phoneAccount ? QStringLiteral("Please enter your email address")
                                                                  : QStringLiteral("Please enter your phone number")));
    accountTextField->setText(phoneAccount ? info.email.value_or(QString()) : info.phone.value_or(QString()));
    phoneCodeMenu->setVisible(!phoneAccount);
    if (!phoneAccount && info.geoCode) {
        for (int i = 0; i < regionCodes.size(); ++i) {
            if (regionCodes[i].value == *info.geoCode) {
                phoneCodeMenu->setCurrentIndex(i);
                break;
            }
        }
    }
    phoneLabel->setText(localizable(phoneAccount ? QStringLiteral("Email address") : QStringLiteral("Phone number")));
    // The caption names the row's first control: the calling code before a phone number, else the
    // e-mail field; the field itself is always named by it.
    phoneLabel->setBuddy(phoneAccount ? static_cast<QWidget*>(accountTextField) : phoneCodeMenu);
    accountTextField->setAccessibleName(phoneLabel->text());
    m_regionHeight = phoneAccount ? 108 : 64;
    for (QWidget* w : {regionBox, static_cast<QWidget*>(regionLabel)}) w->setVisible(phoneAccount);
    genderMenu->setCurrentIndex(info.gender ? static_cast<int>(*info.gender) - 1 : -1);
    genderLabel->setVisible(!info.gender || User::desc(*info.gender).isEmpty());
    brithdayTextField->setText(info.birthday.value_or(QString()));
    if (info.provinceName && info.cityName) {
        regionTextField->setText(*info.provinceName == *info.cityName ? *info.provinceName
                                                                      : *info.provinceName + QLatin1Char(' ') + *info.cityName);
    }
    confirmButton->setButtonState(StateButton::ButtonState::clickable);
    setMinimumHeight(305 - (108 - m_regionHeight));
}

void EditUserInfoView::endTextEditable() {
    if (QWidget* focus = focusWidget()) focus->clearFocus();
}

void EditUserInfoView::nameErrorButtonTapped() {
    nameTextField->setFocus(reasonAfter(nameErrorButton));
    nameErrorButton->hide();
}

void EditUserInfoView::phoneCodeMenuChanged() {
    if (phoneCodeMenu->currentIndex() >= 0) info.geoCode = phoneCodeMenu->currentText();
}

void EditUserInfoView::genderMenuChanged() {
    const int index = genderMenu->currentIndex();
    info.gender = index >= 0 ? User::genderFromRaw(index + 1) : std::nullopt;
    genderLabel->setVisible(!info.gender || User::desc(*info.gender).isEmpty());
}

void EditUserInfoView::showDate() {
    endTextEditable();
    if (datePicker && datePicker->isVisible()) {
        datePicker->hide();
        return;
    }
    showDatePicker();
}

void EditUserInfoView::showDatePicker() {
    QWidget* host = parentWidget();
    if (!host) return;
    if (!datePicker) {
        // Its date line and calendar keep their own names: the birthday they fill is named once, by
        // the control that opened them.
        datePicker = new LinkedDatePicker(host);
        datePicker->installEventFilter(this);
        // The keyboard goes back to the birthday when the picker closes on it, not on to the next
        // control of the sheet.
        // Told while the window is still hiding the picker, it moves the keyboard from the event loop.
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget*) {
            if (!old || !datePicker || datePicker->isVisible() || !datePicker->isAncestorOf(old) || !isVisible()) return;
            QMetaObject::invokeMethod(this, [this] {
                QWidget* focus = QApplication::focusWidget();
                if (datePicker && !datePicker->isVisible() && isVisible() && (!focus || focus->window() == window())) {
                    brithdayButton->setFocus(m_keysInPicker ? Qt::TabFocusReason : Qt::MouseFocusReason);
                }
            }, Qt::QueuedConnection);
        });
    }
    // Month and day names in the application's language, not the desktop's; the date is set after
    // it, as the week's first day moves the days in the calendar.
    datePicker->setLocale(LanguageType::currentLanguage().locale());
    // It opens on today until a day is picked; then it opens on the day picked.
    datePicker->setDate(m_pickedDay ? QDateTime(*m_pickedDay, QTime::currentTime()) : QDateTime::currentDateTime());
    datePicker->adjustSize();
    placeDatePicker();
    QPointer<EditUserInfoView> self(this);
    datePicker->dateChanged = [self](const QDateTime& date, bool fromCalendar) {
        if (self) self->dateChanged(date, fromCalendar);
    };
    datePicker->raise();
    datePicker->show();
    // The keys go to the calendar: arrows pick a day, Escape closes the picker and not the sheet.
    // Opened by a click, it takes them without showing a ring.
    m_keysInPicker = reasonAfter(brithdayButton) == Qt::TabFocusReason;
    datePicker->calendarDatePicker()->setFocus(reasonAfter(brithdayButton));
}

void EditUserInfoView::placeDatePicker() {
    QWidget* host = parentWidget();
    if (!datePicker || !host || datePicker->parentWidget() != host) return;
    auto inHost = [host](const QWidget* w) { return QRect(w->mapTo(host, QPoint(0, 0)), w->size()); };
    datePicker->move(datePickerPosition(host->rect(), inHost(brithdayTextField), datePicker->size(),
                                        inHost(cancelButton).united(inHost(confirmButton))));
}

void EditUserInfoView::moveEvent(QMoveEvent* event) {
    AccountSheetView::moveEvent(event);
    // The sheet is kept centred on its mask as the window changes size; the calendar stays at the
    // birthday field.
    if (datePicker && datePicker->isVisible()) placeDatePicker();
}

QPoint EditUserInfoView::datePickerPosition(const QRect& mask, const QRect& field, QSize picker, const QRect& keepFree) {
    // Centred on the field, kept inside the mask sideways.
    const int x = std::clamp(field.left() + (field.width() - picker.width()) / 2, mask.left(), std::max(mask.left(), mask.right() + 1 - picker.width()));
    const QRect below(QPoint(x, field.bottom() + 1), picker);
    const QRect above(QPoint(x, field.top() - picker.height()), picker);
    // Below the field, else above it: first where it fits in the mask and leaves the sheet's
    // buttons free, then where it merely fits.
    for (const QRect& place : {below, above}) {
        if (mask.contains(place) && !place.intersects(keepFree)) return place.topLeft();
    }
    for (const QRect& place : {below, above}) {
        if (mask.contains(place)) return place.topLeft();
    }
    // Taller than the room on either side: as close below the field as the mask allows.
    return {x, std::clamp(below.top(), mask.top(), std::max(mask.top(), mask.bottom() + 1 - picker.height()))};
}

void EditUserInfoView::dateChanged(const QDateTime& date, bool fromCalendar) {
    static const QDateTime earliest(QDate(1900, 1, 1), QTime(0, 0), QTimeZone::utc());
    if (!date.isValid() || date < earliest) return;
    // QDate's own calendar is the Gregorian one, whatever the user's locale uses.
    const QString text = date.date().toString(QStringLiteral("yyyy-MM-dd"));
    brithdayTextField->setText(text);
    info.birthday = text;
    m_pickedDay = date.date();
    if (fromCalendar && datePicker) datePicker->hide();
}

void EditUserInfoView::regionButtonTapped() {
    if (!parentWidget()) return;
    if (!regionView) regionView = new RegionSelectView;
    ViewPopup::replaceShow(regionView, this);
    if (info.provinceName && info.cityName) regionView->setDefaultProvinceAndCity(*info.provinceName, *info.cityName);
    QPointer<EditUserInfoView> self(this);
    regionView->confirmAction = [self](const QString& province, const QString& city) {
        if (!self) return;
        self->regionTextField->setText(province + QLatin1Char(' ') + city);
        self->info.provinceName = province;
        self->info.cityName = city;
    };
}

void EditUserInfoView::cancelButtonTapped() { close(); }

void EditUserInfoView::confirmButtonTapped() {
    if (confirmButton->buttonState() == StateButton::ButtonState::disabled) return;
    const QString name = nameTextField->text().trimmed();
    const QString contact = accountTextField->text().trimmed();
    const QString birthday = brithdayTextField->text().trimmed();
    if (AccountRules::characterCount(name) > 20) {
        setError(localizable(QStringLiteral("Enter no more than 20 characters")));
        setNameError(true);
        return;
    }
    if (name.isEmpty()) {
        setNameError(true);
        return;
    }
    setError(std::nullopt);
    const bool phoneAccount = info.accountType != 2;
    if (!contact.isEmpty()) {
        if (phoneAccount && !isValidEmail(contact)) {
            setError(localizable(QStringLiteral("Incorrect email format")));
            setAccountError(true);
            return;
        }
        if (!phoneAccount && !isValidPhone(contact)) {
            setError(localizable(QStringLiteral("Incorrect phone number format")));
            setAccountError(true);
            return;
        }
    }
    info.nick = name;
    if (phoneAccount) {
        info.email = contact;
    } else {
        info.phone = contact;
    }
    info.birthday = birthday;
    if (confirmAction && confirmAction(info)) close();
}

void EditUserInfoView::controlTextDidBeginEditing() {
    if (m_nameError) {
        nameErrorButton->hide();
        nameTextField->setPlaceholderText(localizable(QStringLiteral("Please enter")));
    }
    if (m_accountError) colourField(accountTextField, NSColor::_BABABA());
}

void EditUserInfoView::controlTextDidChange(QLineEdit* field) {
    // The first key typed begins editing as the keyboard's arrival does: with the keyboard already
    // in the name when Return met a blank one, its prompt makes way for what is typed.
    controlTextDidBeginEditing();
    setError(std::nullopt);
    setNameError(false);
    setAccountError(false);
    QString text = field->text();
    if (field == accountTextField) text = info.accountType == 2 ? filterPhone(text) : filterEmail(text);
    text = TextInputView::cutAtFirstLineBreak(text);
    if (field == nameTextField) {
        const QStringList characters = TextInputView::graphemes(text);
        if (characters.size() > 20) text = characters.mid(0, 20).join(QString());
    }
    if (text != field->text()) field->setText(text);
    if (field == nameTextField)
        confirmButton->setButtonState(text.isEmpty() ? StateButton::ButtonState::disabled : StateButton::ButtonState::clickable);
}

void EditUserInfoView::languageChanged(const LanguageType&) { fillGenderMenu(); }

bool EditUserInfoView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && qobject_cast<QLineEdit*>(watched)) controlTextDidBeginEditing();
    if (watched == brithdayButton || watched == nameErrorButton) {
        if (event->type() == QEvent::KeyPress) watched->setProperty(kPressedByKeys, true);
        if (event->type() == QEvent::MouseButtonPress) watched->setProperty(kPressedByKeys, false);
    }
    // The keyboard goes back to the birthday with a ring when the keys opened the calendar or were
    // used in it (Escape included), without one after clicks alone. Told on closing, before the
    // window passes its keyboard on.
    if (watched == datePicker && event->type() == QEvent::KeyPress) m_keysInPicker = true;
    if (watched == datePicker && event->type() == QEvent::Hide) {
        QWidget* ringed = KeyboardFocusRing::ringedControl();
        m_keysInPicker = m_keysInPicker || KeyboardFocusRing::lastMoveByKeyboard() || (ringed && datePicker->isAncestorOf(ringed));
    }
    if (watched == brithdayTextField && event->type() == QEvent::Resize) brithdayButton->setGeometry(brithdayTextField->rect());
    if (watched == brithdayTextField && event->type() == QEvent::MouseButtonRelease) {
        brithdayButton->setProperty(kPressedByKeys, false);
        showDate();
        return true;
    }
    if (watched == regionTextField && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        regionButtonTapped();
        return true;
    }
    return AccountSheetView::eventFilter(watched, event);
}
