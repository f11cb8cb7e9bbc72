#include "runner/engine/function_groups.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "runner/core/files.h"
#include "runner/core/high_score.h"
#include "runner/script/function_table.h"
#include "tests/support/high_score_file.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_world.h"

namespace fs = std::filesystem;

using HighScoreFile::File;
using HighScoreFile::NameAt;

// The registration in an empty save area of its own (save name "ScoreGame").
class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_env.Set("XDG_DATA_HOME", m_folder.Path().string());
        LoadSave_ResetFolders();
        LoadSave_SetSaveName("ScoreGame");
        HighScore_Reset();
        HighScore_Clear();
    }
    void TearDown() override
    {
        FunctionTable_Free();
        HighScore_Reset();
        LoadSave_ResetFolders();
    }

    void WriteSavedFile(const HighScoreFile::Bytes& bytes) const
    {
        const fs::path file = m_folder.Path() / "ScoreGame" / HIGHSCORE_FILE_NAME;
        fs::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    }

    TempFolder m_folder{"zb_registration"};
    ScopedEnv m_env;
};

TEST_F(RegistrationTest, RegisteringTheBuiltInsReadsTheSavedTable)
{
    WriteSavedFile(File({{"first", 900}, {"second", 800}}));
    InitCVLFunctions();
    EXPECT_EQ(NameAt(1), "first") << "the HighScore.. group reads hiscore.dat from the save area";
    EXPECT_EQ(HighScore_GetScore(2), 800);
    EXPECT_FALSE(HighScore_IsDirty());
}
