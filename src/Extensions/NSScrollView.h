#pragma once

class QScrollArea;

// Scroll views shared by the pages.
struct NSScrollView {
    // Shows the top of the document: scrolled to its top-left edge, and a document shorter than the
    // visible area sits at the top rather than in the middle. Nothing happens without a document.
    static void scrollToTop(QScrollArea* scrollView);
};
