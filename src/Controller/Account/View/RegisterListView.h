#pragma once
#include "Components/Languageable.h"
#include "Controller/Account/Model/SerialNumber.h"

#include <QList>
#include <QWidget>
#include <functional>
#include <optional>

class RecordListView;
class QLabel;
class QPushButton;
class RegisterCellView;
class RegisterListModel;
class RegisterNoCellView;

// The registered-products box: a title, one 75-point row per registered serial number (or one
// 42-point placeholder row) and a register link under the rows. It shows and reports clicks; the
// account page runs every request. However many records the backend gives, the list (Qt's list
// view over the records, RegisterListModel, painted by RegisterCellView) draws only those in view.
//
// For the keyboard the list is one Tab stop, entered on the record it was last on (one in view);
// the arrows, Page Up and Down, Home and End walk the records, each scrolled into view, and Delete
// asks to delete the record the keyboard is on. A screen reader reads a list named by the box's
// title, of as many items as records, each read by its own product and serial number, with its
// Delete as the item's action ("Delete: Parlon3, R480B2609317"). When a record goes, the keyboard
// rests on the one that took its place (the new last after the last).
//
// It tells an empty list from one it does not know: signed in, the placeholder reads "None" only
// once the backend has given the list (setSerialNumbers) and nothing before. A list that could not
// be loaded is said under the rows, which stay as they were, with a "Try Again" link that asks the
// page to load it again (reloadAction).
class RegisterListView : public QWidget, public Languageable {
    Q_OBJECT
public:
    explicit RegisterListView(QWidget* parent = nullptr);

    RecordListView* tableView = nullptr;
    QPushButton* registerButton = nullptr;
    QLabel* registerPruductTitleLabel = nullptr;
    std::function<void()> registerAction;
    std::function<void()> loginAction;
    std::function<void(const std::optional<SerialNumber>&)> deleteAction;
    std::function<void()> reloadAction;
    // Under the rows while the list could not be loaded: what happened, and the way to load it again.
    QLabel* loadFailedLabel = nullptr;
    QPushButton* reloadButton = nullptr;

    const QList<SerialNumber>& serialNumbers() const;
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
    RegisterNoCellView* placeholderRow() const { return m_placeholder; }
    RegisterListModel* model() const { return m_model; }
    // What the Delete of the record at `row` reads as: "Delete: " and the record's reading.
    QString deleteReading(int row) const;
    // Where the delete button of the record at `row` is painted, in the list's viewport.
    QRect deleteButtonRect(int row) const;
    // The records in view, wholly or in part, in their order.
    QList<int> rowsInView() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void showList(const QList<SerialNumber>& serialNumbers, bool known);
    void placeChildren();
    void updateLoadFailedTexts();
    bool m_listKnown = false;
    bool m_loadFailed = false;
    int m_scrollViewBottom = 58;
    RegisterListModel* m_model = nullptr;
    RegisterNoCellView* m_placeholder = nullptr;
};
