#include "updater/StatusDialog.h"

#include "platform/Window.h"
#include "platform/WindowBitmap.h"
#include "updater/StringTable.h"

#include <algorithm>

namespace updater
{
namespace
{

constexpr uint16_t kFace = (24 << 10) | (24 << 5) | 24;
constexpr uint16_t kWhite = 0x7FFF;
constexpr uint16_t kDark = (10 << 10) | (10 << 5) | 10;
constexpr uint16_t kBar = (2 << 10) | (12 << 5) | 26;
constexpr uint16_t kGrey = (16 << 10) | (16 << 5) | 16;

// Dialog units of the original layout at 1.5 pixels each.
struct Box
{
    int x, y, w, h;
};
constexpr Box kLogBox{10, 10, 410, 291};
constexpr Box kProgressBox{105, 303, 315, 16};
constexpr Box kLabelBox{10, 304, 90, 18};
constexpr Box kButtonBox{171, 322, 75, 21};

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

} // namespace

CStatusDialog::CStatusDialog()
    : m_Title(GetString("STATUS_CAPTION")), m_Label(GetString("CURRENT_FILE")),
      m_ButtonText(GetString("CANCEL_BUTTON"))
{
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
    if (!window->Create(desc,
                        [this](platform::Window& self, const platform::WindowMessage& message)
                        {
                            // Closing the window is the same as the button; the job decides.
                            if (message.type == platform::WindowMessageType::Close ||
                                (message.type == platform::WindowMessageType::LButtonUp &&
                                 IsOnButton(message.x, message.y)))
                            {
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

void CStatusDialog::Render(std::vector<uint16_t>& pixels) const
{
    // No font layer yet: the texts go to the log and the debug output, the
    // picture shows the boxes, the progress and the button's state.
    pixels.assign(size_t(kWidth * kHeight), kFace);
    Fill(pixels, kLogBox, kWhite);
    Frame(pixels, kLogBox, kDark);
    Fill(pixels, kProgressBox, kWhite);
    if (m_ProgressRange > 0)
    {
        const int filled = int(int64_t(kProgressBox.w - 2) *
                               std::clamp(m_ProgressPos, 0, m_ProgressRange) / m_ProgressRange);
        Fill(pixels, {kProgressBox.x + 1, kProgressBox.y + 1, filled, kProgressBox.h - 2}, kBar);
    }
    Frame(pixels, kProgressBox, kDark);
    Frame(pixels, kLabelBox, kFace);
    Fill(pixels, kButtonBox, m_bButtonEnabled ? kFace : kGrey);
    Frame(pixels, kButtonBox, m_bButtonEnabled ? kDark : kGrey);
}

void CStatusDialog::Paint()
{
    if (!m_pWindow)
        return;
    Render(m_Pixels);
    platform::ShowBitmapInWindow(*m_pWindow, m_Pixels.data(), kWidth, kHeight, kWidth * 2);
}

} // namespace updater
