/*
 * Shows an update's progress as a log, a bar, a label and one button, drawn in software into
 * 15-bit pixels. Apply() only changes the stored state; Paint() has Render() rebuild the whole
 * picture from it and hands that to the window. Input runs the other way: a click or close request
 * raises a flag, which TakeButtonPress() collects and clears. Texts become Windows-1252 codes
 * before they are measured, wrapped or drawn, because glyphs and the advance table are indexed by
 * one byte.
 */
#include "updater/StatusDialog.h"

#include "platform/Window.h"
#include "platform/WindowBitmap.h"
#include "platform/fonts/FontFace.h"
#include "updater/StringTable.h"

#include <algorithm>
#include <cmath>

namespace updater
{
namespace
{

// Colours hold five bits per channel at shifts 10, 5 and 0, with 31 as full strength;
// DrawDialogText() takes them apart the same way.
constexpr uint16_t kFace = (24 << 10) | (24 << 5) | 24;
constexpr uint16_t kWhite = 0x7FFF;
constexpr uint16_t kDark = (10 << 10) | (10 << 5) | 10;
constexpr uint16_t kBar = (2 << 10) | (12 << 5) | 26;
constexpr uint16_t kGrey = (16 << 10) | (16 << 5) | 16;
constexpr uint16_t kInk = 0;
constexpr int kLogPadding = 3;

// Dialog units of the original layout at 1.5 pixels each.
struct Box
{
    int x, y, w, h;
};
constexpr Box kLogBox{10, 10, 410, 291};
constexpr Box kProgressBox{105, 303, 315, 16};
constexpr Box kLabelBox{10, 304, 90, 18};
constexpr Box kButtonBox{171, 322, 75, 21};

// Clips to the picture, and a box of zero width, such as an empty progress bar, draws nothing.
// pixels must already hold kWidth * kHeight entries.
void Fill(std::vector<uint16_t>& pixels, const Box& box, uint16_t colour)
{
    for (int y = std::max(0, box.y); y < std::min(CStatusDialog::kHeight, box.y + box.h); ++y)
        for (int x = std::max(0, box.x); x < std::min(CStatusDialog::kWidth, box.x + box.w); ++x)
            pixels[size_t(y * CStatusDialog::kWidth + x)] = colour;
}

void Frame(std::vector<uint16_t>& pixels, const Box& box, uint16_t colour)
{
    Fill(pixels, {box.x, box.y, box.w, 1}, colour);
    Fill(pixels, {box.x, box.y + box.h - 1, box.w, 1}, colour);
    Fill(pixels, {box.x, box.y, 1, box.h}, colour);
    Fill(pixels, {box.x + box.w - 1, box.y, 1, box.h}, colour);
}

// The texts are UTF-8; the face takes 8-bit Windows-1252 codes. A character
// that code page lacks shows as '?'; a byte that is not UTF-8 is taken as a
// code of its own (an older language file).
std::string DialogTextTo1252(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the sequence length: 110 means 2, 1110 means 3 and
        // 11110 means 4. Other bytes above 0x7F, such as a stray continuation byte, give 0 and are
        // copied through below.
        int length = lead < 0x80         ? 1
                     : (lead >> 5) == 6  ? 2
                     : (lead >> 4) == 14 ? 3
                     : (lead >> 3) == 30 ? 4
                                         : 0;
        uint32_t code = length == 1   ? lead
                        : length == 2 ? lead & 0x1Fu
                        : length == 3 ? lead & 0x0Fu
                                      : lead & 0x07u;
        for (int k = 1; k < length; ++k)
        {
            // Past the end the next byte counts as 0, which is no continuation byte, so a sequence
            // cut short falls back to single bytes.
            const auto next =
                i + size_t(k) < text.size() ? static_cast<unsigned char>(text[i + size_t(k)]) : 0;
            if ((next & 0xC0) != 0x80)
            {
                length = 0;
                break;
            }
            // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
            // 0xE9.
            code = (code << 6) | (next & 0x3Fu);
        }
        if (length == 0)
        {
            out += char(lead);
            ++i;
            continue;
        }
        i += size_t(length);
        char mapped = code < 0x80 ? char(code) : '?';
        // The code page is searched from byte to Unicode: E2 82 AC decodes to 0x20AC, the euro
        // sign, which sits at byte 0x80. ASCII skips the search.
        for (int c = 128; c < 256 && code >= 0x80; ++c)
            if (platform::Windows1252ToUnicode(uint8_t(c)) == code)
            {
                mapped = char(c);
                break;
            }
        out += mapped;
    }
    return out;
}

int DialogTextWidth(const float* advances, const std::string& text)
{
    float width = 0.0f;
    for (char c : text)
        width += advances[static_cast<uint8_t>(c)];
    return int(std::ceil(width));
}

// Draws one line (Windows-1252 codes) with its cell's top-left at (x, y),
// clipped to the box, blending the ink by its coverage.
void DrawDialogText(platform::CFontFace& face, const float* advances, std::vector<uint16_t>& pixels,
                    const Box& box, int x, int y, const std::string& text, uint16_t colour)
{
    if (box.w <= 0 || box.h <= 0)
        return;
    std::vector<uint8_t> plane(size_t(box.w) * size_t(box.h), 0);
    float pen = float(x - box.x);
    for (char c : text)
    {
        const auto code = static_cast<uint8_t>(c);
        // The pen stays a float and only the drawing position is rounded, so rounding errors do
        // not add up along the line.
        face.DrawGlyph(code, int(std::lround(pen)), y - box.y, plane.data(), box.w, box.w, box.h);
        pen += advances[code];
    }
    for (int py = 0; py < box.h; ++py)
        for (int px = 0; px < box.w; ++px)
        {
            const int cover = plane[size_t(py * box.w + px)];
            const int dx = box.x + px, dy = box.y + py;
            if (cover == 0 || dx < 0 || dy < 0 || dx >= CStatusDialog::kWidth ||
                dy >= CStatusDialog::kHeight)
                continue;
            uint16_t& target = pixels[size_t(dy * CStatusDialog::kWidth + dx)];
            uint16_t mixed = 0;
            for (int shift : {10, 5, 0})
            {
                const int from = (target >> shift) & 31, to = (colour >> shift) & 31;
                // Moves each channel towards the ink by cover / 255: black ink on a face of 24 at
                // cover 128 gives 24 + (0 - 24) * 128 / 255 = 12, and cover 255 gives the ink
                // itself.
                mixed = uint16_t(mixed | ((from + (to - from) * cover / 255) << shift));
            }
            target = mixed;
        }
}

} // namespace

// Copies its texts out of the string table, so the table must be loaded first; a later load does
// not reach an existing dialog.
CStatusDialog::CStatusDialog()
    : m_Title(GetString("STATUS_CAPTION")), m_Label(GetString("CURRENT_FILE")),
      m_ButtonText(GetString("CANCEL_BUTTON"))
{
    // The dialog's usual face; the font layer stands DejaVu Sans in for it.
    m_pFont = platform::CFontFace::Open("Tahoma", false, false, nullptr);
    // A face that cannot take the size counts as a missing font: boxes are still drawn, texts are
    // not.
    if (m_pFont && !m_pFont->SetPixelSize(kFontSize))
        m_pFont.reset();
    // Pen advances, measured once: the log is laid out again at every paint.
    for (int code = 0; code < 256 && m_pFont; ++code)
    {
        platform::GlyphABC abc;
        m_pFont->GetABC(uint8_t(code), abc);
        m_Advances[code] = abc.a + abc.b + abc.c;
    }
}

CStatusDialog::~CStatusDialog()
{
    Close();
}

void CStatusDialog::Apply(const SStatusEvent& event)
{
    switch (event.type)
    {
    case SStatusEvent::Type::Log:
        m_Log += event.text;
        break;
    case SStatusEvent::Type::ProgressRange:
        // A new range starts the bar over. A negative one becomes 0, which Render() shows as an
        // empty bar instead of dividing by it.
        m_ProgressRange = std::max(0, event.value);
        m_ProgressPos = 0;
        break;
    case SStatusEvent::Type::ProgressPos:
        m_ProgressPos = event.value;
        break;
    case SStatusEvent::Type::ButtonText:
        m_ButtonText = event.text;
        break;
    case SStatusEvent::Type::ButtonEnabled:
        m_bButtonEnabled = event.value != 0;
        break;
    case SStatusEvent::Type::Close:
        Close();
        break;
    }
}

bool CStatusDialog::OpenWindow()
{
    if (m_pWindow || m_bClosed)
        return m_pWindow != nullptr;
    auto window = std::make_unique<platform::Window>();
    platform::WindowDesc desc;
    desc.title = m_Title.c_str();
    desc.width = kWidth;
    desc.height = kHeight;
    desc.visible = true;
    // m_pWindow is set only after creation succeeds, so a paint message that arrives during
    // Create() finds it null and Paint() returns early.
    if (!window->Create(desc,
                        [this](platform::Window& self, const platform::WindowMessage& message)
                        {
                            // Closing the window is the same as the button; the job decides.
                            if (message.type == platform::WindowMessageType::Close ||
                                (message.type == platform::WindowMessageType::LButtonUp &&
                                 IsOnButton(message.x, message.y)))
                            {
                                // The message stops here without reaching the default procedure;
                                // the window itself goes only when Close() runs.
                                PressButton();
                                return intptr_t(0);
                            }
                            if (message.type == platform::WindowMessageType::Paint)
                                Paint();
                            return platform::DefaultWindowProcedure(self, message);
                        }))
        return false;
    m_pWindow = std::move(window);
    return true;
}

void CStatusDialog::Close()
{
    // Stays set for good, so OpenWindow() refuses from here on, even if no window was open yet.
    m_bClosed = true;
    if (m_pWindow)
    {
        m_pWindow->Destroy();
        m_pWindow.reset();
    }
}

bool CStatusDialog::TakeButtonPress()
{
    const bool pressed = m_bButtonPressed;
    m_bButtonPressed = false;
    return pressed;
}

bool CStatusDialog::IsOnButton(int x, int y) const
{
    return x >= kButtonBox.x && x < kButtonBox.x + kButtonBox.w && y >= kButtonBox.y &&
           y < kButtonBox.y + kButtonBox.h;
}

std::vector<std::string> CStatusDialog::GetLogLines() const
{
    std::vector<std::string> lines(1);
    for (size_t i = 0; i < m_Log.size(); ++i)
    {
        if (m_Log[i] == '\r' || m_Log[i] == '\n')
        {
            if (m_Log[i] == '\r' && i + 1 < m_Log.size() && m_Log[i + 1] == '\n')
                ++i;
            lines.emplace_back();
        }
        else
            lines.back() += m_Log[i];
    }
    // A log that ends in a line break would show an empty last line; dropping it also makes an
    // empty log yield no lines.
    if (lines.back().empty())
        lines.pop_back();
    if (!m_pFont)
        return lines;
    // Wrap at the last blank that fits, or inside a word longer than the box.
    const int room = kLogBox.w - 2 * kLogPadding;
    std::vector<std::string> wrapped;
    for (const std::string& line : lines)
    {
        std::string rest = DialogTextTo1252(line);
        while (DialogTextWidth(m_Advances, rest) > room)
        {
            size_t fits = 0;
            float width = 0.0f;
            while (fits < rest.size() &&
                   width + m_Advances[static_cast<uint8_t>(rest[fits])] <= float(room))
                width += m_Advances[static_cast<uint8_t>(rest[fits++])];
            // A character wider than the box is taken anyway, so each pass shortens rest and the
            // loop ends.
            fits = std::max<size_t>(fits, 1);
            // The search includes position fits, so a word that ends exactly at the edge stays
            // whole: "abc def" with room for 3 finds the blank at 3 and gives "abc" and "def". A
            // blank at 0 is passed over because it would push an empty line.
            const size_t blank = rest.rfind(' ', fits);
            const size_t cut = blank != std::string::npos && blank > 0 ? blank : fits;
            wrapped.push_back(rest.substr(0, cut));
            rest = rest.substr(cut < rest.size() && rest[cut] == ' ' ? cut + 1 : cut);
        }
        wrapped.push_back(rest);
    }
    return wrapped;
}

void CStatusDialog::Render(std::vector<uint16_t>& pixels) const
{
    pixels.assign(size_t(kWidth * kHeight), kFace);
    Fill(pixels, kLogBox, kWhite);
    Frame(pixels, kLogBox, kDark);
    Fill(pixels, kProgressBox, kWhite);
    if (m_ProgressRange > 0)
    {
        // The product is taken in 64 bits, since a large position times the 313 inner pixels could
        // overflow an int. Position 5 of 10 fills 313 * 5 / 10 = 156 pixels.
        const int filled = int(int64_t(kProgressBox.w - 2) *
                               std::clamp(m_ProgressPos, 0, m_ProgressRange) / m_ProgressRange);
        Fill(pixels, {kProgressBox.x + 1, kProgressBox.y + 1, filled, kProgressBox.h - 2}, kBar);
    }
    Frame(pixels, kProgressBox, kDark);
    Frame(pixels, kLabelBox, kFace);
    Fill(pixels, kButtonBox, m_bButtonEnabled ? kFace : kGrey);
    Frame(pixels, kButtonBox, m_bButtonEnabled ? kDark : kGrey);
    if (!m_pFont)
        return;

    const int lineHeight = std::max(1, m_pFont->GetHeight());
    const Box logInside{kLogBox.x + kLogPadding, kLogBox.y + kLogPadding,
                        kLogBox.w - 2 * kLogPadding, kLogBox.h - 2 * kLogPadding};
    const std::vector<std::string> lines = GetLogLines();
    const size_t shown = size_t(std::max(1, logInside.h / lineHeight));
    // Skips the oldest lines: the inside is 285 pixels high, so a line height of 14 shows 20
    // lines, and of 50 lines drawing starts at index 30.
    const size_t first = lines.size() > shown ? lines.size() - shown : 0;
    for (size_t i = first; i < lines.size(); ++i)
        DrawDialogText(*m_pFont, m_Advances, pixels, logInside, logInside.x,
                       logInside.y + int(i - first) * lineHeight, lines[i], kInk);

    // Converted here, unlike the log lines, which GetLogLines() has already converted; a second
    // pass could take two high bytes for a UTF-8 sequence.
    const std::string label = DialogTextTo1252(m_Label);
    DrawDialogText(*m_pFont, m_Advances, pixels, kLabelBox, kLabelBox.x,
                   kLabelBox.y + (kLabelBox.h - lineHeight) / 2, label, kInk);
    const std::string button = DialogTextTo1252(m_ButtonText);
    DrawDialogText(*m_pFont, m_Advances, pixels, kButtonBox,
                   kButtonBox.x + (kButtonBox.w - DialogTextWidth(m_Advances, button)) / 2,
                   kButtonBox.y + (kButtonBox.h - lineHeight) / 2, button,
                   m_bButtonEnabled ? kInk : kDark);
}

void CStatusDialog::Paint()
{
    if (!m_pWindow)
        return;
    Render(m_Pixels);
    platform::ShowBitmapInWindow(*m_pWindow, m_Pixels.data(), kWidth, kHeight, kWidth * 2);
}

} // namespace updater
