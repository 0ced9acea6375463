#pragma once
// A panel's body drawn in headless ImGui frames inside one borderless
// window, with the widget probe to point at what it drew.

#include <functional>
#include <string>

#include "gui/headless.hpp"
#include "gui/widget_probe.hpp"

namespace halvane::viewer::testing {

class HeadlessPanel {
public:
    HeadlessPanel(ImVec2 size, std::function<void()> body) : gui_(size), size_(size), body_(std::move(body)) {
        gui::set_widget_probe(&probe_);
    }
    ~HeadlessPanel() { gui::set_widget_probe(nullptr); }

    void frame() {
        gui_.frame([&](gui::Frame&) {
            ImGui::SetNextWindowPos(ImVec2(0, 0));
            ImGui::SetNextWindowSize(size_);
            ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
            body_();
            ImGui::End();
        });
    }
    // Point, press, release: one frame each.
    void click_at(ImVec2 p) {
        gui_.io().MousePos = p;
        frame();
        gui_.io().MouseDown[0] = true;
        frame();
        gui_.io().MouseDown[0] = false;
        frame();
    }
    ImVec2 centre(const std::string& name) const {
        const auto& r = probe_.rects.at(name);
        return ImVec2((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
    }
    bool shown(const std::string& name) const { return probe_.rects.contains(name); }
    gui::WidgetProbe& probe() { return probe_; }
    ImGuiIO& io() { return gui_.io(); }

private:
    gui::HeadlessGui gui_;
    ImVec2 size_;
    std::function<void()> body_;
    gui::WidgetProbe probe_;
};

}  // namespace halvane::viewer::testing
