#pragma once
#include <algorithm>
#include <QString>
#include <optional>

// One weighted stage of an update's progress.
struct Stage {
    QString name;
    float proportion = 0;     // the stage's share of the total, in percentage points
    float progress = 0;       // the stage's own completion, 0 to 100
    bool usesRealProgress = false;   // measured from outside; no step timer runs
    std::optional<double> timeout;   // seconds; absent: none

    float stageMaxProgress() const { return proportion * 100; }
    void updateProgress(float value) { progress = std::min(value, 100.0f); }
    void updateIncrementProgress(float value) { progress = std::min(progress + value, 100.0f); }
};
