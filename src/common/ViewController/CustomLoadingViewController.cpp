#include "common/ViewController/CustomLoadingViewController.h"

#include "AppStyle/NSColor.h"
#include "Components/ActivityIndicator.h"
#include "Extensions/TAHelper.h"
#include "common/View/ParentCover.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>

namespace {
class RoundedBox : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(NSColor::_4A4A4A());
        painter.drawRoundedRect(QRectF(rect()), 6, 6);
    }
};
}

CustomLoadingViewController& CustomLoadingViewController::shared() {
    // Lives for the whole process; parented to a host only while shown, so no host deletes it.
    static QPointer<CustomLoadingViewController> instance;
    if (!instance) instance = new CustomLoadingViewController();
    return *instance;
}

CustomLoadingViewController::CustomLoadingViewController() : QWidget(nullptr) {
    viewDidLoad();
    // It keeps covering the window when the window is resized: the box stays centred and nothing
    // below it becomes clickable.
    ParentCover::install(this);
    qApp->installEventFilter(this);
}

void CustomLoadingViewController::viewDidLoad() {
    m_loadingView = new RoundedBox(this);
    m_loadingView->setFixedSize(81, 81);
    m_loadingView->hide();
    m_indicator = new ActivityIndicator(m_loadingView);
    m_indicator->setGeometry((81 - 20) / 2, (81 - 20) / 2, 20, 20);
}

void CustomLoadingViewController::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_loadingView->move((width() - 81) / 2, (height() - 81) / 2);
}

void CustomLoadingViewController::showLoading(QWidget* host) {
    if (!host) host = TAHelper::getCurrentVC();
    if (!host) return;
    CustomLoadingViewController& spinner = shared();
    if (!spinner.parentWidget()) {
        // Over the whole window, above any open sheet and its mask: while it is up, nothing in
        // the window takes a click.
        spinner.setParent(host->window());
        spinner.show();
    }
    spinner.raise();
    spinner.m_loadingView->show();
    spinner.m_indicator->startAnimation();
}

void CustomLoadingViewController::hideLoading() {
    CustomLoadingViewController& spinner = shared();
    spinner.m_loadingView->hide();
    spinner.m_indicator->stopAnimation();
    spinner.hide();
    spinner.setParent(nullptr);
}

bool CustomLoadingViewController::eventFilter(QObject* watched, QEvent* event) {
    // While it is up, Escape does nothing in its window: the screen it covers is busy and must not
    // be closed under it.
    const QEvent::Type type = event->type();
    if ((type == QEvent::KeyPress || type == QEvent::KeyRelease || type == QEvent::ShortcutOverride) && isVisible() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == window()) {
        event->accept();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void CustomLoadingViewController::mousePressEvent(QMouseEvent* event) { event->accept(); }
void CustomLoadingViewController::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
