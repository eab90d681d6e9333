#pragma once
// The CPU scalers' row jobs on the engine's render workers, for every caller that scales
// (presentation, layer resize).

#include "graphics/scalers.h"

namespace vantox {

struct Engine;

class EngineRowWorkers final : public RowWorkers {
public:
    explicit EngineRowWorkers(Engine& e) : e_(e) {}
    void run_rows(int32_t first, int32_t end, const RowRange& rows) override;

private:
    Engine& e_;
};

}  // namespace vantox
