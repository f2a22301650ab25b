#pragma once
#include "Components/Languageable.h"
#include "Controller/Account/Model/SerialNumber.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class RegisterCellView;
class RowPool;
class RegisterNoCellView;

// The registered-products box: a title, one 75-point row per registered serial number (or one
// 42-point placeholder row) in a scroll area, and a register link under the rows. It shows and
// reports clicks; the account page runs every request. However many records the backend gives, the
// box makes rows only for those in view (RowPool): each row shows the record at its place as the
// list scrolls, and Tab and the arrow keys reach every record's delete button.
//
// It tells an empty list from one it does not know: signed in, the placeholder reads "None" only
// once the backend has given the list (setSerialNumbers) and nothing before. A list that could not
// be loaded is said under the rows, which stay as they were, with a "Try Again" link that asks the
// page to load it again (reloadAction).
class RegisterListView : public QWidget, public Languageable {
    Q_OBJECT
public:
    explicit RegisterListView(QWidget* parent = nullptr);

    QScrollArea* scrollView = nullptr;
    QPushButton* registerButton = nullptr;
    QLabel* registerPruductTitleLabel = nullptr;
    std::function<void()> registerAction;
    std::function<void()> loginAction;
    std::function<void(const std::optional<SerialNumber>&)> deleteAction;
    std::function<void()> reloadAction;
    // Under the rows while the list could not be loaded: what happened, and the way to load it again.
    QLabel* loadFailedLabel = nullptr;
    QPushButton* reloadButton = nullptr;

    const QList<SerialNumber>& serialNumbers() const { return m_serialNumbers; }
    // The list as the backend gave it: shown, known, and no longer failed.
    void setSerialNumbers(const QList<SerialNumber>& serialNumbers);
    // The list could not be loaded: the rows shown stay, the failure is said (and announced).
    void showLoadFailed();
    // No list is known any more (signed out, or a new sign-in whose list is on its way).
    void forgetList();
    bool isListKnown() const { return m_listKnown; }
    bool isLoadFailed() const { return m_loadFailed; }

    static QString registerButtonTitle();
    static QString registerPruductTitle();
    void updateRegisterTexts();
    void registerButtonTapped();
    void languageChanged(const LanguageType& type) override;

    // The space left under the rows (86 with rows, 58 without).
    int scrollViewBottom() const { return m_scrollViewBottom; }
    int numberOfRows() const;
    // The rows made, in the order of their records: those in view and the one below (and the row
    // with the keyboard).
    QList<RegisterCellView*> visibleRows() const;
    RegisterNoCellView* placeholderRow() const { return m_placeholder; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showList(const QList<SerialNumber>& serialNumbers, bool known);
    void reloadData();
    void placeChildren();
    void updateLoadFailedTexts();
    QList<SerialNumber> m_serialNumbers;
    bool m_listKnown = false;
    bool m_loadFailed = false;
    int m_scrollViewBottom = 58;
    RowPool* m_rows = nullptr;
    RegisterNoCellView* m_placeholder = nullptr;
};
