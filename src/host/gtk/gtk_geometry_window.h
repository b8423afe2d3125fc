// Geometry memory for a GTK 3 window.
//
// Physical pixels are GTK's logical pixels times the window's scale factor. Under X11 the outer
// position is the window manager's frame corner as GTK sees it, so it is only as exact as the
// window manager's reports; under Wayland a client can neither read nor set its position.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "host/geometry_window.h"
#include "host/window_geometry.h"

namespace lumatrove {

class GtkGeometryWindow final : public GeometryWindow {
public:
    GtkGeometryWindow(GtkWindow* window, std::string label);
    ~GtkGeometryWindow() override;
    GtkGeometryWindow(const GtkGeometryWindow&) = delete;
    GtkGeometryWindow& operator=(const GtkGeometryWindow&) = delete;

    const std::string& label() const override { return label_; }

    std::optional<PhysicalSize> innerSize() override;
    std::optional<PhysicalPosition> outerPosition() override;
    std::optional<bool> isMaximized() override;
    std::optional<bool> isMinimized() override;
    std::optional<bool> isVisible() override;
    std::optional<bool> isDecorated() override;
    std::optional<bool> isFullscreen() override;
    std::optional<std::vector<MonitorRect>> monitors() override;

    bool setDecorations(bool decorated) override;
    bool setOuterPosition(PhysicalPosition position) override;
    bool setInnerSize(PhysicalSize size) override;
    bool maximize() override;
    bool setFullscreen(bool fullscreen) override;
    bool show() override;
    bool focus() override;

private:
    int scale() const;

    GtkWindow* window_;  // cleared by GObject when the window goes away
    std::string label_;
    bool fullscreenRequested_ = false;  // the state until the window is mapped
};

// Restores the window's saved geometry and then follows its moves, resizes and close request.
// Call it once, right after creating the window and before showing it; it shows the window
// (with its children as they are) and gives it the focus. The window owns what this sets up.
// At exit, after the window is gone, write the file with saveGeometryFile(store, flags).
void attachGeometryMemory(GtkWindow* window, GeometryStore& store, const std::string& label,
                          GeometryFlags flags = GeometryFlags::All);

}  // namespace lumatrove
