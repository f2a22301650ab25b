#pragma once
#include "Components/ListActions.h"

#include <QListView>
#include <QPersistentModelIndex>
#include <QRect>
#include <QString>
#include <functional>

// A list of records whose items have actions of their own (a registered product's Delete): Qt's
// list view over a model, which draws only the items in view however many there are, and is one
// Tab stop walked by the arrows, Page Up and Down, Home and End.
//
// A screen reader finds it as Qt's item views are found: a list named by the view's accessible
// name, whose size is the model's row count, each record an item at its own place read by the
// model's text for it (Qt::AccessibleTextRole, else Qt::DisplayRole) at every moment; and each
// item carries its actions, named with the record ("Delete: Parlon3, R480B2609317"), as the item's
// accessible actions. An action is run by its key on the current item, by a click on the button the
// delegate paints for it, or by a screen reader.
//
// When the current record goes, the one that took its place becomes current (the new last after
// the last), so the keyboard rests on a record read by its own name.
class ActionListView : public QListView {
    Q_OBJECT
public:
    explicit ActionListView(QWidget* parent = nullptr);

    struct Action {
        QString name;     // what it is called among the item's actions ("Delete")
        QString reading;  // what a screen reader reads for it, named with the record
        QRect button;     // where the delegate paints its button, in the item's rectangle (empty: none)
        int key = 0;      // the key that runs it on the current item (0: none)
    };
    // The actions of the record at `index`.
    std::function<QList<Action>(const QModelIndex& index)> actionsOf;
    // Runs action `name` of the record at `index`.
    std::function<void(const QModelIndex& index, const QString& name)> runAction;

    // The list and its items drawn on `ground` (an item view otherwise paints its own light base).
    void setGround(const QColor& ground);

    // The action whose button is at `pos` (in the viewport) on the item there; empty when none.
    QString actionAt(const QPoint& pos, QModelIndex* index = nullptr) const;
    void setModel(QAbstractItemModel* model) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    RemovalLanding m_landing;
    QPersistentModelIndex m_pressed;
    QString m_pressedAction;
};
