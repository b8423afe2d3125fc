#include "render_svg.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/wasm/page_interface.h"

namespace lumatrove::cli {

namespace {

constexpr std::size_t kFlushAt = std::size_t(1) << 16;
// Connectors per <path>, so that no line of the document grows without bound.
constexpr std::size_t kConnectorsPerPath = 1024;

// Up to three decimals, without trailing zeros: scene coordinates are whole or half units, text
// positions come from advances measured to far below a thousandth of a unit.
void appendNumber(std::string& out, double v) {
    long long milli = std::llround(v * 1000);
    if (milli < 0) {
        out += '-';
        milli = -milli;
    }
    char buf[24];
    const auto end = std::to_chars(buf, buf + sizeof buf, milli / 1000).ptr;
    out.append(buf, end);
    int frac = int(milli % 1000);
    if (frac == 0) return;
    char digits[4] = {'.', char('0' + frac / 100), char('0' + frac / 10 % 10), char('0' + frac % 10)};
    std::size_t n = 4;
    while (digits[n - 1] == '0') --n;
    out.append(digits, n);
}

// ` name="v"`, the number as appendNumber writes it, followed by `unit`.
void appendAttribute(std::string& out, std::string_view name, double v, std::string_view unit = {}) {
    out += ' ';
    out += name;
    out += "=\"";
    appendNumber(out, v);
    out += unit;
    out += '"';
}

class SvgWriter final : public PictureSink {
public:
    SvgWriter(Utf8Writer& out, PictureSize size, const std::string& background) : out_(out) {
        buf_.reserve(kFlushAt + 4096);
        const double width = std::max(1.0, std::ceil(size.width));
        const double height = std::max(1.0, std::ceil(size.height));
        buf_ += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\"";
        appendAttribute(buf_, "width", width, "px");
        appendAttribute(buf_, "height", height, "px");
        buf_ += " viewBox=\"0 0 ";
        appendNumber(buf_, width);
        buf_ += ' ';
        appendNumber(buf_, height);
        // Spaces in the texts are kept, as the canvas draws them. Value and count texts that are
        // right-aligned are anchored at their right end, so that they stay flush with the column in
        // a viewer whose copy of the font is a little wider or narrower.
        buf_ += "\" xml:space=\"preserve\">\n<style>text{white-space:pre}";
        const std::pair<const char*, TextRole> classes[] = {
            {".h", TextRole::Header}, {".n", TextRole::Name}, {".v,.vr", TextRole::Value}, {".c,.cr", TextRole::Count}};
        for (const auto& [selector, role] : classes) {
            buf_ += selector;
            buf_ += "{fill:";
            buf_ += textColour(role);
            buf_ += '}';
        }
        buf_ += ".vr,.cr{text-anchor:end}</style>\n";
        if (background != "transparent") {
            buf_ += "<rect width=\"100%\" height=\"100%\" fill=\"" + background + "\"/>\n";
        }
    }

    void body(double x, double y, double width, double height, bool root) override {
        if (width <= 0 || height <= 0) return;
        if (group_ != (root ? Group::RootBodies : Group::Bodies)) {
            open(root ? Group::RootBodies : Group::Bodies);
        }
        // The canvas fills the body to its edge and strokes its outline one unit wide inside the
        // edge: the rectangle half a unit in, filled and stroked, covers the same.
        const double inset = 0.5;
        const double w = width - 2 * inset;
        const double h = height - 2 * inset;
        const double radius = std::max(0.0, std::min({page::CARD_RADIUS - inset, w / 2, h / 2}));
        buf_ += "<rect";
        appendAttribute(buf_, "x", x + inset);
        appendAttribute(buf_, "y", y + inset);
        appendAttribute(buf_, "width", w);
        appendAttribute(buf_, "height", h);
        appendAttribute(buf_, "rx", radius);
        buf_ += "/>\n";
        maybeFlush();
    }

    void connector(double fromX, double fromY, double toX, double toY) override {
        if (group_ != Group::Connectors) open(Group::Connectors);
        if (connectors_ == 0) buf_ += "<path d=\"";
        buf_ += 'M';
        appendNumber(buf_, fromX);
        buf_ += ' ';
        appendNumber(buf_, fromY);
        buf_ += 'L';
        appendNumber(buf_, toX);
        buf_ += ' ';
        appendNumber(buf_, toY);
        if (++connectors_ == kConnectorsPerPath) endPath();
        maybeFlush();
    }

    void text(const PlacedText& t) override {
        if (group_ != Group::Texts) open(Group::Texts);
        static constexpr const char* kClass[] = {"h", "n", "v", "c"};
        buf_ += "<text";
        appendAttribute(buf_, "x", t.flushRight ? t.x + t.fit.width : t.x);
        appendAttribute(buf_, "y", t.y);
        buf_ += " class=\"";
        buf_ += kClass[std::size_t(t.role)];
        if (t.flushRight && (t.role == TextRole::Value || t.role == TextRole::Count)) buf_ += 'r';
        buf_ += "\">";
        appendDrawnText(buf_, t.fit.kept, true);
        if (t.fit.cut) appendDrawnText(buf_, ellipsis(), true);
        buf_ += "</text>\n";
        maybeFlush();
    }

    void finish() override {
        open(Group::None);
        buf_ += "</svg>\n";
        out_.put(buf_);
        buf_.clear();
    }

private:
    enum class Group { None, RootBodies, Bodies, Connectors, Texts };

    void endPath() {
        if (connectors_ == 0) return;
        buf_ += "\"/>\n";
        connectors_ = 0;
    }

    void open(Group group) {
        endPath();
        if (group_ != Group::None) buf_ += "</g>\n";
        group_ = group;
        switch (group) {
            case Group::None: break;
            case Group::RootBodies:
            case Group::Bodies:
                buf_ += "<g fill=\"";
                buf_ += group == Group::RootBodies ? page::ROOT_FILL : page::CARD_FILL;
                buf_ += "\" stroke=\"";
                buf_ += page::OUTLINE;
                buf_ += "\" stroke-width=\"1\">\n";
                break;
            case Group::Connectors:
                buf_ += "<g fill=\"none\" stroke=\"";
                buf_ += page::CONNECTOR_COLOUR;
                buf_ += "\" stroke-width=\"1\">\n";
                break;
            case Group::Texts:
                buf_ += "<g font-family=\"";
                buf_ += page::FONT_FAMILY;
                buf_ += '"';
                appendAttribute(buf_, "font-size", page::FONT_SIZE);
                buf_ += ">\n";
                break;
        }
    }

    void maybeFlush() {
        if (buf_.size() < kFlushAt) return;
        out_.put(buf_);
        buf_.clear();
    }

    Utf8Writer& out_;
    std::string buf_;
    Group group_ = Group::None;
    std::size_t connectors_ = 0;
};

}  // namespace

void writeSvg(const Scene& scene, CardFont& font, PictureSize size, const std::string& background, Utf8Writer& out) {
    SvgWriter writer(out, size, background);
    walkScene(scene, font, writer);
}

}  // namespace lumatrove::cli
