// What "Store..." makes of the dialog's values: the file settings stay as
// they are while anything locks them, the folder entered is made (or kept),
// and a folder that cannot be made changes nothing.
#include "recording/StoreDialogController.h"
#include "recording/tests/StoreFixture.h"

using namespace zv::recording;
using namespace zv::recording::test;

// Each row runs CStoreDialogController::Result on a fresh copy of the same current settings. The
// test then checks the folder the row expects, that txt is always taken, and whether the file
// settings came from the current settings or from the dialog.
TEST(StoreDialogControllerTest, TheDialogsValuesOverTheCurrentSettings)
{
    TempFolder dir;
    {
        // A plain file of this name means no folder can be made beneath it, so the blocked path
        // can never be created.
        std::ofstream(dir.path / "plain-file") << "x";
    }
    const std::string made = (dir.path / "survey").string();
    const std::string blocked = (dir.path / "plain-file" / "sub").string();

    SStoreSettings current;
    current.filePath = "/old";
    current.lineNumber = 5;
    current.saveRawData = 1;
    current.localTime = 0;
    current.lineIncrease = 1;
    // This is 95 MB in bytes. The dialog enters 1 MB, so a kept size (99614720) and a taken one
    // (1048576) can be told apart.
    current.maxFileSize = 95u * 1048576u;

    struct
    {
        const char* legend;
        bool locked, replaying, logging, keepFolder;
        std::string entered;
        bool ok, fileSettingsKept;
        std::string folder;
    } const rows[] = {
        {"free: all taken, the folder made without its separators", false, false, false, false, made + "//", true,
         false, made},
        {"locked by the dialog", true, false, false, false, made, true, true, made},
        {"logging started meanwhile", false, false, true, false, made, true, true, made},
        {"replay: the folder stays too", false, true, false, false, blocked, true, true, "/old"},
        {"the folder kept on request", false, false, false, true, blocked, true, false, "/old"},
        {"no folder: the model's own", false, false, false, false, "", true, false, ""},
        {"a folder that cannot be made", false, false, false, false, blocked, false, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.legend);
        SStoreSettings now = current;
        // The row's logging state reaches the controller only through lineActive in the current
        // settings.
        now.lineActive = row.logging ? 1 : 0;
        SStoreDialogValues values = SStoreDialogValues::From(now, row.locked, 0.0, {});
        values.settings.filePath = row.entered;
        values.settings.lineNumber = 42;
        values.settings.saveRawData = 0;
        values.settings.localTime = 1;
        values.settings.lineIncrease = 0;
        values.maxFileSizeMb = 1;
        values.settings.txt = 1;  // not a file setting: taken either way

        SStoreSettings result;
        std::string why;
        ASSERT_EQ(CStoreDialogController::Result(now, values, row.replaying, row.keepFolder, result, why), row.ok);
        // On failure only a non-empty reason is required; the result is not examined.
        if (!row.ok) {
            EXPECT_FALSE(why.empty());
            continue;
        }
        EXPECT_EQ(result.filePath, row.folder);
        EXPECT_EQ(result.txt, 1u);
        const SStoreSettings& files = row.fileSettingsKept ? now : values.settings;
        EXPECT_EQ(result.lineNumber, files.lineNumber);
        EXPECT_EQ(result.saveRawData, files.saveRawData);
        EXPECT_EQ(result.localTime, files.localTime);
        EXPECT_EQ(result.lineIncrease, files.lineIncrease);
        // A taken size is the dialog's megabytes times 1048576, here 1 × 1048576.
        EXPECT_EQ(result.maxFileSize, row.fileSettingsKept ? now.maxFileSize : 1048576u);
    }
    // The folder is checked once after the loop. The first row entered it with trailing separators
    // and must still have created it.
    EXPECT_TRUE(fs::is_directory(made));
}
