// The start-up steps and the preparation steps are tables walked in order;
// each step logs its line before it runs, so the log shows how far a failed
// start-up got.

#include "runner/extension/extension.h"
#include "runner/maker/maker.h"
#include "runner/engine/startup.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/events.h"
#include "platform/headless.h"
#include "platform/message_box.h"
#include "platform/paths.h"
#include "runner/asset/asset_chunks.h"
#include "runner/asset/font.h"
#include "runner/draw/text_layout.h"
#include "runner/asset/background.h"
#include "runner/asset/sprite.h"
#include "runner/asset/options.h"
#include "runner/audio/audio.h"
#include "runner/asset/object_table.h"
#include "runner/asset/script_table.h"
#include "runner/asset/timeline_table.h"
#include "runner/core/command_line.h"
#include "runner/core/console.h"
#include "runner/engine/container_loader.h"
#include "runner/room/room_table.h"
#include "runner/core/ending_error.h"
#include "runner/core/files.h"
#include "runner/script/function_table.h"
#include "runner/core/high_score.h"
#include "runner/core/mapped_file.h"
#include "runner/engine/main_loop.h"
#include "runner/core/memory_manager.h"
#include "runner/engine/room_switch.h"
#include "runner/script/runtime_error.h"
#include "runner/core/threads.h"
#include "runner/core/timing.h"
#include "runner/script/variable_registry.h"
#include "runner/graphics/draw_primitives.h"
#include "runner/graphics/window_geometry.h"
#include "runner/engine/run_start.h"
#include "runner/data/buffer_table.h"
#include "runner/data/file_builtins.h"
#include "runner/data/ds_tables.h"
#include "runner/net/network.h"
#include "runner/core/ini_file.h"
#include "runner/physics/physics.h"
#include "runner/particle/particle.h"
#include "runner/object/with_iterator.h"
#include "runner/object/gestures.h"
#include "runner/graphics/builtin_images.h"
#include "runner/graphics/debug_overlay.h"
#include "runner/graphics/device_texture.h"
#include "runner/graphics/frame_cycle.h"
#include "runner/graphics/render_state.h"
#include "runner/graphics/vertex_batch.h"
#include "runner/graphics/display.h"
#include "runner/graphics/display_modes.h"
#include "runner/graphics/texture_table.h"
#include "runner/object/builtin_variables.h"
#include "runner/object/builtin_variables_owners.h"
#include "runner/object/constants.h"
#include "runner/script/garbage_collector.h"
#include "runner/vm/vm_objects.h"
#include "runner/object/instance.h"
#include "runner/debugger/debugger.h"
#include "runner/debugger/profiler.h"
#include "runner/input/input_state.h"
#include "runner/object/object_runtime.h"
#include "runner/object/variable_access.h"
#include "runner/script/vm_error.h"
#include "runner/steam/steam.h"

namespace {

constexpr unsigned C_LIBRARY_SEED_AT_START = 2101988;
constexpr uint32_t INFO_FLAG_BUILTIN_SPLASH = 0x10000;
constexpr int BUILTIN_SPLASH_IMAGE = 17;
constexpr const char* SPLASH_FILE = "splash.png";
constexpr int SPLASH_FRAMES = 5;
constexpr int64_t SPLASH_FRAME_MICROS = 500000;

// Set once the process has shown a splash frame.
bool g_SplashFrameShown = false;

// One splash frame on black: the picture as large as the window allows at
// its own aspect ratio, centred, the rest left black. An image file keeps
// its own size on its texture.
void DrawSplashFrame(DeviceTexture* picture)
{
    const int pictureWidth = picture->width;
    const int pictureHeight = picture->height;
    GraphicsDevice* device = GR_Device();
    const auto w = static_cast<float>(device->BackBufferWidth());
    const auto h = static_cast<float>(device->BackBufferHeight());
    GR_D3D_SetViewport(0, 0, device->BackBufferWidth(), device->BackBufferHeight());
    GR_D3D_SetView(0.0f, 0.0f, w, h, 0.0f);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    if (w <= 0.0f || h <= 0.0f || pictureWidth <= 0 || pictureHeight <= 0) return;
    const float windowRatio = w / h;
    const float pictureRatio = static_cast<float>(pictureWidth) / static_cast<float>(pictureHeight);
    float left = 0.0f, top = 0.0f, right = w, bottom = h;
    if (windowRatio > pictureRatio) {
        const float margin = (1.0f - pictureRatio / windowRatio) / 2.0f * w;
        left += margin;
        right -= margin;
    } else if (windowRatio < pictureRatio) {
        const float margin = (1.0f - windowRatio / pictureRatio) / 2.0f * h;
        top += margin;
        bottom -= margin;
    }
    auto* v = static_cast<BatchVertex*>(GR_Batch_AllocVerts(PRIM_TRIANGLEFAN, picture, BATCH_FORMAT_TEXTURED, 4));
    if (v == nullptr) return;
    constexpr uint32_t white = 0xFFFFFFFFu;
    v[0] = BatchVertex{left, top, 1.0f, white, 0.0f, 0.0f};
    v[1] = BatchVertex{right, top, 1.0f, white, 1.0f, 0.0f};
    v[2] = BatchVertex{right, bottom, 1.0f, white, 1.0f, 1.0f};
    v[3] = BatchVertex{left, bottom, 1.0f, white, 0.0f, 1.0f};
}


bool Step_Nothing() { return true; }

bool Step_DebugInit()
{
    Debug_StartRemoteInterface();
    return true;
}

bool Step_VMInit()
{
    Debug_VMInit();
    return true;
}

// The sound hardware opens the device and starts the newer engine before the
// legacy sounds are prepared.
bool Step_SoundPrepare()
{
    Audio_SetNewSystem(Option_Get().Has(OPTION_NEW_AUDIO));
    SoundHW_Create();
    if (!Sound_Prepare()) return false;
    Audio_Prepare();
    return true;
}

bool Step_ObjectPrepare()
{
    if (!Object_Prepare()) return false;
    Object_Lists_Build();
    return true;
}

struct PrepareStep {
    const char* log;
    bool (*work)();
    const char* failure;
};

constexpr std::array<PrepareStep, 8> PREPARE_STEPS = {{
    {"Extension_Prepare() \n", Extension_Prepare, "Failed to prepare extension packages."},
    {"Code_Constant_Prepare() \n", Code_Constant_Prepare, "Failed to define the constants."},
    {"Script_Prepare() \n", Script_Prepare, "Failed to compile the scripts."},
    {"TimeLine_Prepare() \n", TimeLine_Prepare, "Failed to compile the actions in the time lines."},
    {"Object_Prepare() \n", Step_ObjectPrepare, "Failed to compile the actions in the objects."},
    {"Room_Prepare() \n", Step_Nothing, nullptr},
    {"Sound_Prepare() \n", Step_SoundPrepare, "Failed to prepare the sounds."},
    {"InitGraphics() \n", Step_Nothing, nullptr},
}};

bool Step_CreateErrorForm()
{
    MemoryManager_Init();
    return true;
}

bool Step_Banner()
{
    StartupConsole->Output("\n***************************************\n*     Zorbit Runner v%d.%d(%d)[r%d]    *\n"
                           "***************************************\t \n",
                           1, 0, 999, 32908);
    return true;
}

bool Step_MainThreadMarker()
{
    Thread_SetMainThreadMarker(true);
    return true;
}

// Reports a failed load to the player and decides how the turn goes on: a
// missing game or an unresolvable name ends the process with exit code 1 (a
// game started by another one only ends, and returns to it); unreadable game
// data stops start-up, so the turn ends normally. Returns false when the
// process goes on.
bool ReportLoadFailure(const LoadResult& result)
{
    switch (result.report) {
    case LoadReport::Error:
        Show_Error(result.message.c_str(), true);
        // Start-up ends here with a failure: whoever started the runner
        // reads why on its standard error too.
        std::fprintf(stderr, "%s\n", result.message.c_str());
        return false;
    case LoadReport::GameNotFound:
        OutputConsole->Output("%s\n", result.message.c_str());
        // Without a window the process's own report carries the text.
        if (Platform_CanShowDialogs()) Platform_ShowMessageBox(MessageBoxKind::Error, "", result.message);
        break;
    case LoadReport::UnknownVariable:
        // A runtime error's report, which also ends the process; a game that
        // returns to another gets the report alone.
        if (Runner_Process().continueMode) {
            Runtime_Error(result.message.c_str(), true);
        } else {
            VM_RuntimeError("%s", result.message.c_str());
        }
        break;
    case LoadReport::UnknownFunction:
        Show_Error(result.message.c_str(), true);
        break;
    }
    if (Runner_Process().continueMode) {
        g_PendingRoom = ROOM_PENDING_END_GAME;
        return false;
    }
    Runner_EndWithError(1, result.message);
}

bool Step_LoadGame()
{
    RunnerSwitches& switches = Runner_Switches();
    GameLaunch launch;
    // The link comes first: it may carry the container.
    CompiledGame_Bind(Runner_Process().compiledGame);
    if (const CompiledGameLink* link = CompiledGame_Link(); link != nullptr && link->containerData != nullptr) {
        launch.embedded = {link->containerData, link->containerSize};
    }
    launch.gameFile = switches.gameFile;
    launch.executablePath = GetExecutablePath();
    launch.options.sleepMargin = switches.sleepMargin;
    launch.options.sleepMarginGiven = switches.sleepMarginGiven;
    launch.options.vertexBufferMethod = switches.vertexBufferMethod;
    launch.options.vertexBufferMethodGiven = switches.vertexBufferMethodGiven;
    launch.options.manualVsync = switches.manualVsync;
    launch.options.manualVsyncGiven = switches.manualVsync;
    launch.options.debugMode = switches.debugMode;
    launch.options.trace = switches.trace;
    if (launch.embedded.empty() && launch.gameFile.empty()) {
        // Nobody named a game: a person at the screen is asked for one.
        bool shown = false;
        std::optional<std::string> chosen;
        if (!switches.headless) chosen = Runner_AskForGameFile(&shown);
        if (!chosen.has_value()) {
            if (Runner_Process().continueMode) {
                g_PendingRoom = ROOM_PENDING_END_GAME;
                return false;
            }
            std::string report = "No game file: give one with \"-game FILE\" or put \"data.win\" beside the runner";
            if (shown) report = "No game file chosen";
            if (!shown && !switches.headless) report += " (the open-file dialog cannot be shown here)";
            Runner_EndWithError(1, report);
        }
        launch.gameFile = switches.gameFile = *chosen;
    }
    const std::string found = Runner_FindGameFile(launch);
    LoadSave_SetGameFile(launch.gameFile.empty() ? nullptr : launch.gameFile.c_str());
    Variable_InitWorkingDirectory(found.c_str());
    const LoadResult result = RunnerLoadGame(launch);
    return result.ok || ReportLoadFailure(result);
}

bool Step_GetResolution()
{
    // The header pass ran with the load; what it found is applied here.
    const GameData& game = GameData_Get();
    LoadSave_SetGameFile(game.gameFile.empty() ? nullptr : game.gameFile.c_str());
    LoadSave_SetSaveName(Runner_Process().saveFolder.has_value() ? Runner_Process().saveFolder->c_str() : game.header.gameName.c_str());
    LoadSave_RemoveStaleTemporaries();
    Runner_GameGlobals().gameId = game.header.gameId;
    g_RuntimeVersion2 = game.runtimeVersion2;
    Console_SetVersion2(game.runtimeVersion2);
    g_SleepMargin = game.options.sleepMargin;
    g_ManualVsync = game.options.manualVsync;
    GR_Display_SetVertexBufferMethod(game.options.vertexBufferMethod);
    // The options file's Debug key has the last word on debug mode, and shows
    // the overlay as "-debug" does.
    Runner_Switches().debugMode = game.options.debugMode;
    if (game.options.debugMode) Runner_Switches().debugOverlayFlags |= 2;
    if (game.header.gameSpeed.has_value()) Timing_Source().SetFixedFPS(static_cast<double>(*game.header.gameSpeed));
    GR_Window_SetBaseSize(static_cast<int>(game.header.windowWidth), static_cast<int>(game.header.windowHeight));
    GR_Window_SetCaption(game.header.displayName.c_str());
    return true;
}

int HeaderSide(uint32_t side, int fallback)
{
    return side > 0 && side <= 16384 ? static_cast<int>(side) : fallback;
}

bool Step_CreateWindow()
{
    const GameHeader& header = GameData_Get().header;
    return GR_Window_Create(HeaderSide(header.windowWidth, 640), HeaderSide(header.windowHeight, 480));
}

bool Step_InitGraphics()
{
    const GameHeader& header = GameData_Get().header;
    StartupConsole->Output("GR_D3D_Init()\n");
    // "-software" put the GL driver on its software renderer before the
    // window's context was made (Runner_BeginTurn).
    StartupConsole->Output("Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, %s\n",
                           Runner_Switches().softwareVertexProcessing ? "Software vertex processing"
                                                                      : "Hardware vertex processing");
    if (!GR_D3D_Init(GR_Window_Handle(), HeaderSide(header.windowWidth, 640), HeaderSide(header.windowHeight, 480),
                     header.infoFlags)) {
        return false;
    }
    GR_Draw_Init();
    StartupConsole->Output("Background_InitTextures()\n");
    Background_InitTextures();
    StartupConsole->Output("Sprite_InitTextures()\n");
    Sprite_InitTextures();
    StartupConsole->Output("Font_InitTextures()\n");
    return true;
}

bool Step_ProcessMessages()
{
    ProcessMessages();
    return true;
}

bool Step_Splash()
{
    Runner_ShowSplash();
    return true;
}

bool Step_IOInit()
{
    IO_Init();
    // The on-screen buttons of "options.ini" name their keys by constant.
    if (GameData_Get().optionsFile != nullptr) {
        IO_LoadVirtualKeys(*GameData_Get().optionsFile, [](const char* name) {
            const RValue* value = Code_Constant_Find(name);
            return value != nullptr ? value->val : 0.0;
        });
    }
    return true;
}

bool Step_StartFrame()
{
    Start_Frame();
    return true;
}

bool Step_CreateParticleTextures()
{
    Particle_ResetShapeTextures();
    return true;
}

struct StartupStep {
    const char* log;  // null: the step logs its own lines
    bool (*work)();
};

constexpr std::array<StartupStep, 17> STARTUP_STEPS = {{
    {"Create Error Form\n", Step_CreateErrorForm},
    {nullptr, Step_Banner},
    {nullptr, Step_MainThreadMarker},
    {nullptr, Step_LoadGame},
    {"Get Resolution\n", Step_GetResolution},
    {"Create Window\n", Step_CreateWindow},
    {"Init Graphics\n", Step_InitGraphics},
    {"IO Init\n", Step_IOInit},
    {"Process Messages\n", Step_ProcessMessages},
    {"Splash!\n", Step_Splash},
    {"Start Frame\n", Step_StartFrame},
    {"Part Create Textures\n", Step_CreateParticleTextures},
    {"Debug Init Remote Interface\n", Step_DebugInit},
    {"VM Init\n", Step_VMInit},
    {"Create Score Form\n", Step_Nothing},
    {"Create Load Form\n", Step_Nothing},
    {"Do The Work\n", DoTheWork},
}};

}  // namespace

bool Runner_Init()
{
    Timing_Init();
    // Before the container header is read: the constants that depend on the
    // project's version follow what the previous turn's header left.
    Code_Constant_Init();
    Runner_GameGlobals() = RunnerGameGlobals{};
    PendingOwners_Reset();
    // The debug_event switches of the interpreter and the collector.
    g_VMBadRefsIgnore = false;
    g_GCMultithreaded = true;
    g_Running = false;
    g_PausedForDebugger = false;
    g_QuitRequested = false;
    g_AutomaticDrawing = true;
    Variable_BuiltIn_Init();
    HighScore_Init();
    Particle_ClearAll();
    // Entries left by the last turn would point at instances that are gone.
    DeferredList_Clear();
    Instance_ActivationChangedList().Clear();
    ProcessMessages();
    return true;
}

void Runner_Startup()
{
    Runner_Process().startupFailed = false;
    for (const StartupStep& step : STARTUP_STEPS) {
        if (step.log != nullptr) StartupConsole->Output("%s", step.log);
        if (!step.work()) {
            Runner_Process().startupFailed = true;
            return;
        }
    }
}

bool DoTheWork()
{
    std::srand(C_LIBRARY_SEED_AT_START);
    const LoadResult result = LoadGameData();
    if (!result.ok) {
        DebugConsole->Output("Failed to load the game\n");
        return ReportLoadFailure(result);
    }
    Room_LoadOrder(GameData_Get().header);
    Variable_InitGlobalVarFlags();
    StartupConsole->Output("PrepareGame()\n");
    if (!PrepareGame()) return false;
    // The tables are read out of the container by now; what is read from it
    // later (code run in place, pages made on first use) comes back as read.
    GameData_Get().container.ReleaseResidentPages();
    StartupConsole->Output("Run_Start\n");
    Run_Start();
    return true;
}

bool PrepareGame()
{
    // The steps read the container's mapping (code entries, sound images, the
    // code the global initialisation runs). Another program may have
    // shortened the game file since the load: that is found before a step
    // reads anything, and a shortening while a step runs leaves zeros (which
    // the steps' readers check) until the step ends. Either way start-up
    // stops as for a load the shortening broke.
    const MappedFileGuard guard(GameData_Get().container);
    for (const PrepareStep& step : PREPARE_STEPS) {
        if (guard.Cut()) return ReportLoadFailure(Runner_GameFileCutShort());
        StartupConsole->Output("%s", step.log);
        if (!step.work()) {
            // A step that failed over zeros failed because of the shortening.
            if (guard.Cut()) return ReportLoadFailure(Runner_GameFileCutShort());
            DebugConsole->Output("%s\n", step.failure);
            // The box is the player's report; the log keeps it too.
            OutputConsole->Output("%s\n", step.failure);
            Platform_ShowMessageBox(MessageBoxKind::Error, "", step.failure);
            return false;
        }
    }
    if (guard.Cut()) return ReportLoadFailure(Runner_GameFileCutShort());
    StartupConsole->Output("Finished PrepareGame() \n");
    return true;
}

void Runner_ShowSplash()
{
    if (Runner_Switches().headless || GR_Device() == nullptr) return;
    DeviceTexture* picture = nullptr;
    if ((GameData_Get().header.infoFlags & INFO_FLAG_BUILTIN_SPLASH) != 0) {
        picture = GR_BuiltinImages_CreateTexture(BUILTIN_SPLASH_IMAGE);
    } else if (LoadSave_BundleFileExists(SPLASH_FILE)) {
        size_t size = 0;
        if (void* bytes = LoadSave_ReadBundleFile(SPLASH_FILE, &size)) {
            picture = GR_D3D_CreateTextureFromData(static_cast<uint8_t*>(bytes), size, nullptr, 0);
            MemoryManager_Free(bytes);
            if (picture == nullptr) DebugConsole->Output("Splash screen skipped: \"%s\" is not an image\n", SPLASH_FILE);
        }
    }
    if (picture == nullptr) return;

    const bool interpolation = GR_Texture_GetInterpolation();
    GR_Texture_SetInterpolation(true);
    for (int frame = 0; frame < SPLASH_FRAMES; ++frame) {
        if (!Start_Frame()) break;
        DrawSplashFrame(picture);
        End_Frame(true);
        ProcessMessages();
        // The process's very first splash frame shows at once; every later
        // one stays a while, so a splash lasts about two seconds.
        if (g_SplashFrameShown) Timing_CoarseSleep(SPLASH_FRAME_MICROS);
        g_SplashFrameShown = true;
    }
    GR_Texture_SetInterpolation(interpolation);
    GR_D3D_FreeTexture(picture);
}

void Runner_Finish()
{
    if (Profiler::Dumping()) Profiler::DumpToFile();
    Gesture_Shutdown();
    IO_Shutdown();
    SoundHW_Quit();
}

void Runner_FreeGame()
{
    // Script objects first (script-object games only), then every data
    // structure; the next game's indices start at 0.
    GC_DisposeAll();
    DS_DestroyAll();
    GC_ResetGenerations();
    Buffer_DeleteAll();
    File_CloseAll();
    // The next turn's initialisation enters the constants again.
    Code_Constant_Free();
    // The next game's header pass registers every built-in again.
    FunctionTable_Free();
    Instance_DeleteAll();
    // Persistent instances alive when the game ended were carried as at a
    // room change; the copies leave their objects before the objects go.
    Room_DeleteCarried();
    Object_Lists_Free();
    Object_Free();
    // Types, systems and the shape textures, while the device still exists.
    Particle_Shutdown();
    Physics_Shutdown();
    Script_Free();
    Variable_BuiltIn_Free();
    TimeLine_Free();
    // Fonts hold textures (the default font's image, the atlases of font
    // files), so they go first; the next turn starts with the default font.
    GR_Text_Free();
    Font_Free();
    // Sprites (skeleton pages among them) and backgrounds hold slots too:
    // every holder is emptied before the table.
    Sprite_Free();
    Background_Free();
    // The texture pages and embedded images belong to the game.
    GR_Texture_Shutdown();
    GR_Texture_FreeEmbeddedImages();
    Runner_UnloadGame();
    Sound_Free();
    Code_Variable_Free();
}

void Runner_Shutdown()
{
    Profiler::Shutdown();
    Debug_Shutdown();
    Network_DestroyAll();
    Steam_Shutdown();
    HighScore_SaveIfDirty();
    Zorbit_Shutdown();
    Runner_FreeGame();
    Debug_PrintFPSStats();
    GR_D3D_Shutdown();
    GR_Window_Destroy();
    // A quit request left in the queue must not end the next turn's game.
    Platform_PumpEvents();
}

void Runner_BuildRelaunchCommandLine()
{
    Runner_Process().relaunchArguments.clear();
    RunnerSwitches& switches = Runner_Switches();
    if (Runner_Process().nextGame.has_value()) {
        Runner_Process().relaunchArguments = {GetExecutablePath(), "-game", *Runner_Process().nextGame};
        if (Runner_Process().nextExitGame.has_value()) {
            Runner_Process().relaunchArguments.push_back("-exit");
            Runner_Process().relaunchArguments.push_back(*Runner_Process().nextExitGame);
        }
        // Shown as the quoted command line a person would type.
        std::string shown = "-game \"" + *Runner_Process().nextGame + "\"";
        if (Runner_Process().nextExitGame.has_value()) shown += " -exit \"" + *Runner_Process().nextExitGame + "\"";
        std::printf("%s\n", shown.c_str());
        Runner_Process().continueMode = true;
        Runner_Process().restart = true;
        Runner_Process().saveFolder = Runner_Process().nextSaveFolder;
        Runner_Process().nextGame.reset();
        Runner_Process().nextSaveFolder.reset();
        Runner_Process().nextExitGame.reset();
        g_RelaunchPending = false;
        return;
    }
    if (!switches.exitGame.empty()) {
        Runner_Process().relaunchArguments = {GetExecutablePath(), "-game", switches.exitGame};
        Runner_Process().continueMode = false;
        Runner_Process().restart = true;
        switches.exitGame.clear();
        RuntimeError_ClearAbort();
        // The returning game computes its save folder and name again.
        Runner_Process().saveFolder.reset();
    }
}

void Runner_ResetGlobals()
{
    Runner_GameGlobals() = RunnerGameGlobals{};
    Runner_Switches().gameFile.clear();
    LoadSave_ResetFolders();
    Variable_FreeGlobalObject();
    ZBObjectBase_FreePool();
    MainLoop_Reset();
    // Each turn's frame-rate statistics start afresh.
    Debug_ResetOverlay();
}

const std::string& GetExecutablePath()
{
    static const std::string path = Platform_ExecutablePath();
    return path;
}
