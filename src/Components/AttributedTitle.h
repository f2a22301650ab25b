#pragma once
#include <QColor>
#include <QFont>
#include <QString>
#include <optional>

// A styled button title: text with its colour, font and underline.
struct AttributedTitle {
    QString text;
    std::optional<QColor> color;
    std::optional<QFont> font;
    bool underline = false;
};
