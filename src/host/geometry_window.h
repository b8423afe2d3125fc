// The window operations that geometry memory needs, apart from any window system. The GTK
// backend implements it for a real window; the unit tests implement it with a fake.
// Every size and position is in physical pixels; positions are in virtual-screen coordinates.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumatrove {

struct PhysicalPosition {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
    uint32_t width = 0;
    uint32_t height = 0;
    bool operator==(const PhysicalSize&) const = default;
};

// A monitor's full rectangle (not only its work area).
struct MonitorRect {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// Commands return false and queries return nothing when the window system refuses them.
class GeometryWindow {
public:
    virtual ~GeometryWindow() = default;

    virtual const std::string& label() const = 0;

    virtual std::optional<PhysicalSize> innerSize() = 0;
    virtual std::optional<PhysicalPosition> outerPosition() = 0;
    virtual std::optional<bool> isMaximized() = 0;
    virtual std::optional<bool> isMinimized() = 0;
    virtual std::optional<bool> isVisible() = 0;
    virtual std::optional<bool> isDecorated() = 0;
    virtual std::optional<bool> isFullscreen() = 0;
    // The attached monitors, in the order the system lists them.
    virtual std::optional<std::vector<MonitorRect>> monitors() = 0;

    virtual bool setDecorations(bool decorated) = 0;
    virtual bool setOuterPosition(PhysicalPosition position) = 0;
    virtual bool setInnerSize(PhysicalSize size) = 0;
    virtual bool maximize() = 0;
    virtual bool setFullscreen(bool fullscreen) = 0;
    virtual bool show() = 0;
    virtual bool focus() = 0;
};

}  // namespace lumatrove
