// The built-in interface texts: every slot of every language filled with well-formed text, the
// rows aligned slot for slot, and the lookup rules over the filled table.

#include <gtest/gtest.h>

#include <string>

#include "imagecore/ieutilsUI.h"
#include "rtl/SysUtils.h"
#include "testsupport/TestSupport.h"

namespace {

constexpr TMsgLanguage kFilled[] = {msEnglish, msItalian, msGerman, msSpanish, msFrench, msPortuguese,
                                    msGreek, msRussian, msDutch, msSwedish, msPolish, msJapanese, msCzech,
                                    msFinnish, msFarsi, msChinese, msChineseTraditional, msDanish};

TEST(IEMessages, EverySlotOfEveryLanguageHoldsCleanText) {
    IEFillMessageTable();
    for (TMsgLanguage language : kFilled)
        for (int32_t slot = 0; slot < IEMsgCount; ++slot) {
            const std::string text = IEGetMessage(slot, language);
            ASSERT_FALSE(text.empty()) << int(language) << "/" << slot;
            // Well-formed UTF-8 survives a round trip through UTF-16 unchanged.
            EXPECT_EQ(UTF8Encode(UTF8Decode(text)), text) << int(language) << "/" << slot;
            // The dialogs add colons themselves and use no accelerators.
            EXPECT_EQ(text.find('&'), std::string::npos) << text;
            EXPECT_NE(text.back(), ':') << text;
            EXPECT_NE(text.back(), ' ') << text;
        }
}

TEST(IEMessages, RowsAreAlignedSlotForSlot) {
    IEFillMessageTable();
    // English texts as defined, including the two slots that share one text.
    const std::pair<int32_t, const char*> english[] = {
        {0, "Preview"}, {11, "Value"}, {37, "Parameters Preview"}, {55, "of"}, {103, "Value"},
        {128, "Automatically updates your preview with the changes you have selected"}, {145, "Fit"}};
    for (const auto& [slot, text] : english) EXPECT_EQ(IEGetMessage(slot, msEnglish), text) << slot;
    // Anchors near the start, middle and end of each row: a missing or extra text shifts them.
    struct Anchor {
        TMsgLanguage language;
        const char* cancel;   // slot 4
        const char* value;    // slots 11 and 103
        const char* rgb;      // slot 135
        const char* kb;       // slot 144
    };
    const Anchor anchors[] = {
        {msItalian, "Annulla", "Valore", "RGB", "KB"},      {msGerman, "Abbrechen", "Wert", "RGB", "KB"},
        {msSpanish, "Cancelar", "Valor", "RGB", "KB"},      {msFrench, "Annuler", "Valeur", "RVB", "Ko"},
        {msPortuguese, "Cancelar", "Valor", "RGB", "KB"},   {msGreek, "Άκυρο", "Τιμή", "RGB", "KB"},
        {msRussian, "Отмена", "Значение", "RGB", "КБ"},     {msDutch, "Annuleren", "Waarde", "RGB", "kB"},
        {msSwedish, "Avbryt", "Värde", "RGB", "kB"},        {msPolish, "Anuluj", "Wartość", "RGB", "KB"},
        {msJapanese, "キャンセル", "値", "RGB", "KB"},      {msCzech, "Storno", "Hodnota", "RGB", "kB"},
        {msFinnish, "Peruuta", "Arvo", "RGB", "kt"},        {msFarsi, "لغو", "مقدار", "RGB", "کیلوبایت"},
        {msChinese, "取消", "值", "RGB", "KB"},             {msChineseTraditional, "取消", "值", "RGB", "KB"},
        {msDanish, "Annuller", "Værdi", "RGB", "KB"}};
    for (const Anchor& a : anchors) {
        EXPECT_EQ(IEGetMessage(4, a.language), a.cancel) << int(a.language);
        EXPECT_EQ(IEGetMessage(11, a.language), a.value) << int(a.language);
        EXPECT_EQ(IEGetMessage(103, a.language), a.value) << int(a.language);
        EXPECT_EQ(IEGetMessage(135, a.language), a.rgb) << int(a.language);
        EXPECT_EQ(IEGetMessage(144, a.language), a.kb) << int(a.language);
    }
}

TEST(IEMessages, LookupOverTheFilledTable) {
    IEFillMessageTable();
    // The user row is empty: English.
    for (int32_t slot : {0, 37, 145}) EXPECT_EQ(IEGetMessage(slot, msUser), IEGetMessage(slot, msEnglish));
    {
        testsupport::ScopedEnvironment locale("LC_ALL", "de_DE.UTF-8");
        EXPECT_EQ(IEGetMessage(1, msSystem), "Original");
        EXPECT_EQ(IEGetMessage(0, msSystem), "Vorschau");
        IESetMessage(msGerman, 0, "");
        EXPECT_EQ(IEGetMessage(0, msGerman), "Preview");   // explicit language: English fallback
        EXPECT_EQ(IEGetMessage(0, msSystem), "");          // system language: none
    }
    for (const char* locale : {"ko_KR.UTF-8", "nb_NO.UTF-8", "zh_HK.UTF-8"}) {
        testsupport::ScopedEnvironment all("LC_ALL", locale);
        EXPECT_EQ(IEGetMessage(37, msSystem), "Parameters Preview") << locale;
    }
    IEFillMessageTable();
    EXPECT_EQ(IEGetMessage(0, msGerman), "Vorschau");
}

}  // namespace
