#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>

class QWidget;

// A list of rows that is one Tab stop: Tab enters it on its current row (the one the keyboard was
// last on, else the first), Up and Down move the keyboard from row to row, Home and End to the
// ends, and Tab leaves it. With `rowText`, typed letters move it to a row whose text starts with
// what was typed, as in the desktop's own lists: a letter goes to the next row after the current one
// that starts with it (round to the top), so pressing the same letter again steps through the rows
// it starts; letters typed within a second of each other add up to a longer beginning, which the
// current row keeps while it still matches. Case and accents are ignored. What a row does with Space or
// Return stays the row's own. Tiles laid out in a grid or in columns (`inPlane`) are moved through
// with all four arrows: each goes to the nearest tile on that side, the one most in line first.
class ArrowKeyList : public QObject {
    Q_OBJECT
public:
    explicit ArrowKeyList(QObject* parent = nullptr);

    // The rows, top to bottom, each keeping the focus policy it has now for when it is the current
    // one; `current` (or the first) is the list's Tab stop.
    void setRows(const QList<QWidget*>& rows, QWidget* current = nullptr);
    void setCurrent(QWidget* row);
    QWidget* current() const { return m_current; }
    // The text typed letters are matched against; none: typing does not move.
    std::function<QString(const QWidget*)> rowText;
    // Left and Right move too, and every arrow goes by where the rows are shown, not by their order.
    bool inPlane = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void moveTo(qsizetype index);
    // The row nearest to row `at` on the side the arrow points to; -1 when there is none.
    qsizetype nearestToward(qsizetype at, int key) const;
    // A letter typed on row `here`.
    bool typeAhead(const QString& typed, qsizetype here);
    // The first row from `from` on (round to the top) whose text starts with `wanted`; -1 when none.
    qsizetype firstStartingWith(const QString& wanted, qsizetype from) const;

    QList<QPointer<QWidget>> m_rows;
    QList<Qt::FocusPolicy> m_policies;
    QPointer<QWidget> m_current;
    // What was typed so far (folded), and when the last letter came.
    QString m_typed;
    std::optional<std::chrono::milliseconds> m_lastTyped;
};
