// What TestAccess reaches of the widget layer; linked into the widget tests only.
#include "support/TestAccess.h"

#include "Extensions/NSImage.h"

std::function<void()>& TestAccess::uploadWorkerProbe() { return NSImage::uploadWorkerProbe(); }
