/*
 * Shows, closes and frames modal sheets, with a dynamic property on the dialog itself as the
 * record of whether it is presented.
 */
#include "Controller/Pairing/PairingSheet.h"

#include "AppStyle/NSColor.h"
#include "Stability/Logger.h"
#include "common/ViewController/WindowSheet.h"

#include <QPainter>
#include <QPainterPath>

#include <QWidget>

namespace {
const char* const kPresented = "tarvoPairingSheetPresented";
}

bool PairingSheet::present(QWidget* page, QDialog* sheet) {
    if (!sheet) return false;
    if (!page || !page->window() || !page->window()->isVisible()) {
        sheet->deleteLater();
        return false;
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setProperty(kPresented, true);
    return WindowSheet::present(sheet, page);
}

bool PairingSheet::isPresented(const QDialog* sheet) {
    return sheet && sheet->property(kPresented).toBool();
}

bool PairingSheet::dismiss(QDialog* sheet) {
    if (!isPresented(sheet)) {
        Logger::info(QStringLiteral("Error: This view controller was not presented modally."));
        return false;
    }
    // The mark goes before close(), because a sheet's closeEvent may ask isPresented to tell this
    // close from the user's; in the other order SearchView would ignore it and stay open.
    sheet->setProperty(kPresented, false);
    sheet->close();
    return true;
}

void PairingSheet::paintFrame(QWidget* sheet, double cornerRadius) {
    QPainter painter(sheet);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // Half a unit in on each side, the 1-wide border stroke lies wholly inside the widget; drawn
    // on the bare edge, its outer half would be clipped.
    path.addRoundedRect(QRectF(sheet->rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
    painter.fillPath(path, NSColor::_2F2F2F());
    painter.setPen(NSColor::_4A4A4A());
    painter.drawPath(path);
}
