#pragma once
#include "Components/Languageable.h"
#include "Controller/Account/View/AccountStyle.h"
#include "Controller/AccountAuthenticate/Model/User.h"
#include "common/OVRegionModel.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class LinkedDatePicker;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RegionSelectView;
class StateButton;

// The sheet in which the signed-in user edits name, second contact, gender, birthday and, for
// phone accounts, the district. It checks what was typed and hands the record to `confirmAction`;
// the opener closes it once the backend has taken the change.
class EditUserInfoView : public AccountSheetView, public Languageable {
    Q_OBJECT
public:
    struct Info {
        std::optional<QString> nick;
        int accountType = 1;
        std::optional<QString> phone;
        std::optional<QString> email;
        std::optional<User::Gender> gender;
        std::optional<QString> birthday;
        std::optional<QString> provinceName;
        std::optional<QString> cityName;
        std::optional<QString> geoCode;
        bool isValidNick() const;
    };

    explicit EditUserInfoView(QWidget* parent = nullptr);

    QLabel* errorLabel = nullptr;
    QLineEdit* nameTextField = nullptr;
    QPushButton* nameErrorButton = nullptr;
    QLabel* phoneLabel = nullptr;
    QComboBox* phoneCodeMenu = nullptr;
    QLineEdit* accountTextField = nullptr;
    QLabel* genderLabel = nullptr;
    QComboBox* genderMenu = nullptr;
    QLineEdit* brithdayTextField = nullptr;
    QPushButton* brithdayButton = nullptr;
    StateButton* confirmButton = nullptr;
    QPushButton* cancelButton = nullptr;
    QWidget* regionBox = nullptr;
    QLabel* regionLabel = nullptr;
    QLineEdit* regionTextField = nullptr;
    QPushButton* regionButton = nullptr;

    QPointer<LinkedDatePicker> datePicker;
    QPointer<RegionSelectView> regionView;
    QList<OVRegionModel> regionCodes;
    // Takes the checked record; true closes the sheet at once.
    std::function<bool(const Info&)> confirmAction;
    Info info;

    const std::optional<QString>& error() const { return m_error; }
    void setError(const std::optional<QString>& error);
    bool nameError() const { return m_nameError; }
    void setNameError(bool on);
    bool accountError() const { return m_accountError; }
    void setAccountError(bool on);
    const std::optional<User>& user() const { return m_user; }
    void setUser(const std::optional<User>& user);
    // Height of the district block: 108 with the district row, 64 without.
    int regionHeight() const { return m_regionHeight; }

    // The filters applied while typing.
    static QString filterPhone(const QString& text);
    static QString filterEmail(const QString& text);

    void updateUI();
    void endTextEditable();
    void nameErrorButtonTapped();
    void phoneCodeMenuChanged();
    void genderMenuChanged();
    void showDate();
    void showDatePicker();
    void dateChanged(const QDateTime& date, bool fromCalendar);
    // Where the date picker goes on the popup's mask, in the mask's coordinates: right below the
    // birthday field, or right above it when below there is no room or it would cover `keepFree`
    // (the sheet's buttons), wholly inside the mask wherever it fits.
    static QPoint datePickerPosition(const QRect& mask, const QRect& field, QSize picker, const QRect& keepFree);
    void regionButtonTapped();
    void cancelButtonTapped();
    void confirmButtonTapped();
    void languageChanged(const LanguageType& type) override;
    void controlTextDidBeginEditing();
    void controlTextDidChange(QLineEdit* field);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void fillGenderMenu();
    // The date picker at the birthday field on the popup's mask (see datePickerPosition).
    void placeDatePicker();
    std::optional<QString> m_error;
    bool m_nameError = false;
    bool m_accountError = false;
    std::optional<User> m_user;
    int m_regionHeight = 108;
    bool m_filling = false;
    // The day last picked with the date picker in this sheet, which it reopens on.
    std::optional<QDate> m_pickedDay;
    // The keys opened the date picker or were used in it since it opened.
    bool m_keysInPicker = false;
};
