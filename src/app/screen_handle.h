#pragma once

namespace vexo {

// A handle through which any code reaches a live screen's state. It resolves to nothing while
// that screen is not shown; callers resolve it at each use and skip their call on nothing.
template <typename State>
class ScreenHandle final {
  public:
    State* resolve() const { return state_; }
    void attach(State* state) { state_ = state; }
    // Detaches only the state that is attached, so a late detach of an old screen is harmless.
    void detach(State* state) {
        if (state_ == state) {
            state_ = nullptr;
        }
    }

  private:
    State* state_ = nullptr;
};

}  // namespace vexo
