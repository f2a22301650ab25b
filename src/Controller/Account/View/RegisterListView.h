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
class QVBoxLayout;
class RegisterCellView;
class RegisterNoCellView;

// The registered-products box: a title, one 75-point row per registered serial number (or one
// 42-point placeholder row) in a scroll area, and a register link under the rows. It shows and
// reports clicks; the account page runs every request.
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

    const QList<SerialNumber>& serialNumbers() const { return m_serialNumbers; }
    void setSerialNumbers(const QList<SerialNumber>& serialNumbers);

    static QString registerButtonTitle();
    static QString registerPruductTitle();
    void updateRegisterTexts();
    void registerButtonTapped();
    void languageChanged(const LanguageType& type) override;

    // The space left under the rows (86 with rows, 58 without).
    int scrollViewBottom() const { return m_scrollViewBottom; }
    int numberOfRows() const;
    QList<RegisterCellView*> visibleRows() const;
    RegisterNoCellView* placeholderRow() const { return m_placeholder; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void reloadData();
    void placeChildren();
    QList<SerialNumber> m_serialNumbers;
    int m_scrollViewBottom = 58;
    QWidget* m_rowsView = nullptr;
    QVBoxLayout* m_rowsLayout = nullptr;
    QList<RegisterCellView*> m_rows;  // reused across reloads
    RegisterNoCellView* m_placeholder = nullptr;
};
