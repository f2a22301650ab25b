#pragma once
#include "Controller/Pairing/View/SearchListModel.h"

#include <QWidget>
#include <functional>
#include <optional>

class ActivityIndicator;
class QLabel;

// One found device in the scan sheet: its name, the "Pair" link on hover, a spinner while it pairs
// and the connected mark for the dongle's current headset. A press asks to pair unless the sheet is
// already pairing. The keyboard reaches it with Tab (the sheet's list is one stop): the row it is on
// shows as under the pointer, with its ring, and Space or Return presses it.
class SearchViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 42;
    explicit SearchViewCell(QWidget* parent = nullptr);

    std::function<void()> pairAction;

    PairState state() const { return m_state; }
    void setState(PairState state);
    const std::optional<SearchListModel>& model() const { return m_model; }
    void setModel(const std::optional<SearchListModel>& model);
    bool isPairing() const { return m_isPairing; }
    void setIsPairing(bool pairing);
    bool hovered() const { return m_hovered; }

    QLabel* nameLabel() const { return m_nameLabel; }
    QLabel* pairLab() const { return m_pairLab; }
    QLabel* arrowImage() const { return m_arrowImage; }
    ActivityIndicator* loadingView() const { return m_loadingView; }
    QLabel* connectedLabel() const { return m_connectedLabel; }
    QWidget* connectedTipView() const { return m_connectedTipView; }

    void mouseEntered();
    void mouseExited();

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateUIOnState();
    void layoutParts();
    void press();

    PairState m_state = PairState::unpaired;
    std::optional<SearchListModel> m_model;
    bool m_isPairing = false;
    bool m_hovered = false;
    QLabel* m_nameLabel;
    QLabel* m_pairLab;
    QLabel* m_arrowImage;
    ActivityIndicator* m_loadingView;
    QLabel* m_connectedLabel;
    QWidget* m_connectedTipView;
};
