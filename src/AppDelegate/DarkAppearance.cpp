#include "AppDelegate/DarkAppearance.h"

#include "AppStyle/NSColor.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

void DarkAppearance::apply() {
    if (auto* fusion = QStyleFactory::create(QStringLiteral("Fusion"))) QApplication::setStyle(fusion);
    QPalette p;
    p.setColor(QPalette::Window, NSColor::_2A2A2A());
    p.setColor(QPalette::WindowText, NSColor::_FFFFFF());
    p.setColor(QPalette::Base, NSColor::_212121());
    p.setColor(QPalette::AlternateBase, NSColor::_2F2F2F());
    p.setColor(QPalette::ToolTipBase, NSColor::_393939());
    p.setColor(QPalette::ToolTipText, NSColor::_FFFFFF());
    p.setColor(QPalette::PlaceholderText, NSColor::_9A9A9A());
    p.setColor(QPalette::Text, NSColor::_FFFFFF());
    p.setColor(QPalette::Button, NSColor::_4A4A4A());
    p.setColor(QPalette::ButtonText, NSColor::_FFFFFF());
    p.setColor(QPalette::BrightText, NSColor::_FF3D3D());
    p.setColor(QPalette::Link, NSColor::_FF7A3D());
    p.setColor(QPalette::Highlight, NSColor::_FF7A3D());
    p.setColor(QPalette::HighlightedText, NSColor::_FFFFFF());
    p.setColor(QPalette::Disabled, QPalette::Text, NSColor::_666666());
    p.setColor(QPalette::Disabled, QPalette::ButtonText, NSColor::_666666());
    p.setColor(QPalette::Disabled, QPalette::WindowText, NSColor::_666666());
    QApplication::setPalette(p);
}
