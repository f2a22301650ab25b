#pragma once
class QWidget;

// Keeps a layer laid over its parent covering that parent whole, as the dimming mask does: it takes
// the parent's bounds when it is given a parent and again whenever that parent is resized, so what
// it centres stays centred and what it covers stays covered when the window changes size.
struct ParentCover {
    static void install(QWidget* cover);
};
