// The window in another language: with German catalogs loaded, a document saved, and
// saved again after it is opened, has the very bytes of one saved in English (the
// numbers of the voice settings, the text, the voice's name); the status reads German.
// Where a German locale happens to be generated, the same holds with it set for every
// category.
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <wx/filename.h>
#include <wx/translation.h>

#include "GuiTest.h"
#include "document/NarrixTranslations.h"
#include "editor/NarrixRichEdit.h"

namespace {

std::string Bytes(const wxString& path)
{
    std::ifstream in(path.fn_str(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class TranslationTest : public testing::Test {
protected:
    void SetUp() override
    {
        frame = TheFrame();
        char tmpl[] = "/tmp/narrix-i18n-XXXXXX";
        folder = mkdtemp(tmpl);
        if (const char* language = std::getenv("LANGUAGE"))
            previousLanguage = language;
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(NARRIX_BUILD_DIR "/locale");
    }
    void TearDown() override
    {
        // Back to the English strings the other tests read.
        wxTranslations::Set(nullptr);
        if (previousLanguage.empty())
            unsetenv("LANGUAGE");
        else
            setenv("LANGUAGE", previousLanguage.c_str(), 1);
        frame->SyncFrameWithVoice();
        frame->Getm_pRichEdit()->SetValue("");
        frame->Setm_filename("");
        frame->SetTitle("Untitled");
        wxFileName::Rmdir(folder, wxPATH_RMDIR_RECURSIVE);
    }
    wxString Path(const wxString& name) { return folder + "/" + name; }
    std::string SaveAs(const wxString& name)
    {
        wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_AS_DOCUMENT), ExpectFile(Path(name)));
        return Bytes(Path(name + ".t2s"));
    }

    NarrixFrame* frame = nullptr;
    wxString folder;
    std::string previousLanguage;
};

TEST_F(TranslationTest, ADocumentSavedInGermanIsByteIdenticalToOneSavedInEnglish)
{
    frame->Getm_pRichEdit()->SetValue(wxString::FromUTF8("Grüße: 3,5 % von 1.5 Stunden, 1 000 000 Wörter."));
    const std::string english = SaveAs("english");
    ASSERT_FALSE(english.empty());

    const std::string localeBefore = std::setlocale(LC_ALL, nullptr);
    setenv("LANGUAGE", "de", 1);
    ASSERT_EQ(NarrixTranslations::Start(NarrixTranslations::kWithToolkit), "de");
    ASSERT_EQ(wxGetTranslation("&File"), "&Datei");
    // The catalogs change no category of the C library's locale.
    EXPECT_EQ(std::setlocale(LC_ALL, nullptr), localeBefore);
    frame->SyncFrameWithVoice();
    EXPECT_EQ(StatusText(), "Bereit");

    EXPECT_EQ(SaveAs("german"), english);
    // Opened and saved again in German: still the same bytes.
    frame->OpenDocument(Path("german.t2s"));
    wxTEST_DIALOG(frame->ProcessCommand(ID_SAVE_DOCUMENT), ExpectMessage("no dialog").Optional());
    EXPECT_EQ(Bytes(Path("german.t2s")), english);

    // A generated German locale for every category (numbers included) changes nothing
    // either; machines without one skip this part.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8")) {
        EXPECT_EQ(SaveAs("german-locale"), english);
        std::setlocale(LC_ALL, localeBefore.c_str());
    }
}

} // namespace
