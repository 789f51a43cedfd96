#include <gtest/gtest.h>

#include <windows.h>

#include <string>

// The Wine prefix the Windows tests and screenshots run in: without its font set-up the Chinese
// captions come out as boxes and the caption buttons as letters.

namespace quill::test {
namespace {

bool underWine() { return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr; }

class WineFonts : public ::testing::Test {
protected:
    void SetUp() override {
        if (!underWine()) GTEST_SKIP() << "the font set-up is that of the Wine prefix; Windows has its own fonts";
        m_dc = ::CreateCompatibleDC(nullptr);
        ASSERT_NE(m_dc, nullptr);
    }
    void TearDown() override {
        if (m_dc) ::DeleteDC(m_dc);
    }

    // Selects the face into the DC for `use`, then puts the DC's font back.
    template <typename Use>
    void withFont(const wchar_t* face, BYTE charset, Use use) {
        LOGFONTW font{};
        font.lfHeight = -12;
        font.lfCharSet = charset;
        wcsncpy(font.lfFaceName, face, LF_FACESIZE - 1);
        const HFONT handle = ::CreateFontIndirectW(&font);
        ASSERT_NE(handle, nullptr);
        const HGDIOBJ old = ::SelectObject(m_dc, handle);
        use();
        ::SelectObject(m_dc, old);
        ::DeleteObject(handle);
    }

    HDC m_dc = nullptr;
};

TEST_F(WineFonts, DialogFacesDrawChinese) {
    const std::wstring sample = L"原文件名新扩展名已处理总共错误属性大小写";
    for (const wchar_t* face : {L"宋体", L"SimSun", L"Tahoma", L"Microsoft Sans Serif", L"MS Shell Dlg"}) {
        withFont(face, DEFAULT_CHARSET, [&] {
            std::wstring glyphs(sample.size(), L'\0');
            ASSERT_NE(::GetGlyphIndicesW(m_dc, sample.c_str(), static_cast<int>(sample.size()),
                                         reinterpret_cast<WORD*>(glyphs.data()), GGI_MARK_NONEXISTING_GLYPHS),
                      GDI_ERROR);
            EXPECT_EQ(glyphs.find(wchar_t{0xFFFF}), std::wstring::npos) << "a character without a glyph";
        });
    }
}

TEST_F(WineFonts, CaptionButtonsHaveMarlett) {
    withFont(L"Marlett", SYMBOL_CHARSET, [&] {
        wchar_t face[LF_FACESIZE] = {};
        ::GetTextFaceW(m_dc, LF_FACESIZE, face);
        EXPECT_STREQ(face, L"Marlett");
    });
}

}  // namespace
}  // namespace quill::test
