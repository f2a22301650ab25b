#pragma once
#include <QString>
#include <optional>

// The five stages of one update, in the order they run; the raw value is the stage's index.
enum class UpdateStage : int { download = 0, prepare = 1, sendData = 2, verify = 3, restart = 4 };

std::optional<UpdateStage> updateStageFromRaw(int raw);
// The case name as the log lines show it ("sendData").
QString updateStageName(UpdateStage stage);
