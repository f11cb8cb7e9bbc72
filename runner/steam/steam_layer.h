#pragma once
// The Steam layer's shared state: the client library's entry points, the
// interfaces the client handed out, the callback holders the client calls
// back through, and the helpers every area uses. Only the areas of this
// folder include it.
//
// Every call-result holder lives on the heap for one call and deletes itself
// in its handler; until then it sits in the list of pending calls, so that
// shutdown deletes (and so unregisters) whatever is still in flight before
// the client goes away.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/steamworks.h"
#include "runner/core/console.h"

struct SteamInterfaces {
    ISteamUser* user;
    ISteamFriends* friends;
    ISteamUtils* utils;
    void* matchmaking;
    void* matchmakingServers;
    ISteamUserStats* userStats;
    ISteamApps* apps;
    void* networking;
    ISteamRemoteStorage* remoteStorage;
    ISteamScreenshots* screenshots;
    void* http;
    void* unifiedMessages;
    void* controller;
    ISteamUGC* ugc;
    void* appList;
    void* music;
    void* musicRemote;
    void* htmlSurface;
    void* inventory;
    void* video;
};

struct SteamApiFunctions {
    SteamAPI_Init_t Init;
    SteamAPI_InitSafe_t InitSafe;
    SteamClient_t SteamClient;
    SteamAPI_RunCallbacks_t RunCallbacks;
    SteamAPI_Shutdown_t Shutdown;
    SteamAPI_GetHSteamUser_t GetHSteamUser;
    SteamAPI_GetHSteamPipe_t GetHSteamPipe;
    SteamAPI_RegisterCallback_t RegisterCallback;
    SteamAPI_UnregisterCallback_t UnregisterCallback;
    SteamAPI_RegisterCallResult_t RegisterCallResult;
    SteamAPI_UnregisterCallResult_t UnregisterCallResult;
};

// The entry points found in the client library (all null while it is not loaded).
extern SteamApiFunctions g_SteamApi;
// The interfaces; every pointer null while the layer is down.
SteamInterfaces& Steam_Interfaces();
bool Steam_IsInitialised();

// The running app's id as the client reports it (the header's id when the
// client gave no utils interface).
AppId_t Steam_RunningAppId();
// True when a result's 64-bit game id is the running app's.
bool Steam_IsOurGameId(uint64_t gameId);

// A text the client handed over, cut to at most max bytes ("" for null):
// the client's buffers are not trusted to end where they should.
std::string Steam_Text(const char* text, size_t max);

// Takes the next number of the asynchronous request counter.
int32_t Steam_TakeRequestId();
// Asynchronous Steam events (event type 69).
inline constexpr int32_t ASYNC_EVENT_STEAM = 69;
void Steam_PostEvent(int32_t map);

// ---- Callback holders --------------------------------------------------------

template <int Size>
class CCallbackImpl : public CCallbackBase {
public:
    int GetCallbackSizeBytes() override { return Size; }
};

// A callback registered for the holder's life.
template <class Handler, class Result, bool GameServer = false>
class CCallback final : public CCallbackImpl<static_cast<int>(sizeof(Result))> {
public:
    using Function = void (Handler::*)(Result*);
    CCallback(Handler* handler, Function function) : m_handler(handler), m_function(function)
    {
        this->m_iCallback = Result::k_iCallback;
        if (g_SteamApi.RegisterCallback != nullptr) g_SteamApi.RegisterCallback(this, Result::k_iCallback);
    }
    ~CCallback()
    {
        if ((this->m_nCallbackFlags & CCallbackBase::k_ECallbackFlagsRegistered) != 0 &&
            g_SteamApi.UnregisterCallback != nullptr) {
            g_SteamApi.UnregisterCallback(this);
        }
    }
    void Run(void* param) override { (m_handler->*m_function)(static_cast<Result*>(param)); }
    void Run(void* param, bool, SteamAPICall_t) override { Run(param); }

private:
    Handler* m_handler;
    Function m_function;
};

// The result of one call. The handler may delete the holder (its own member)
// from inside the operation: nothing is touched after it returns.
template <class Handler, class Result>
class CCallResult final : public CCallbackBase {
public:
    using Function = void (Handler::*)(Result*, bool ioFailure);
    CCallResult() { m_iCallback = Result::k_iCallback; }
    ~CCallResult() { Cancel(); }

    void Set(SteamAPICall_t call, Handler* handler, Function function)
    {
        Cancel();
        m_call = call;
        m_handler = handler;
        m_function = function;
        if (call != 0 && g_SteamApi.RegisterCallResult != nullptr) g_SteamApi.RegisterCallResult(this, call);
    }
    void Cancel()
    {
        if (m_call != 0 && g_SteamApi.UnregisterCallResult != nullptr) g_SteamApi.UnregisterCallResult(this, m_call);
        m_call = 0;
    }
    bool IsActive() const { return m_call != 0; }

    void Run(void* param) override
    {
        m_call = 0;
        (m_handler->*m_function)(static_cast<Result*>(param), false);
    }
    void Run(void* param, bool ioFailure, SteamAPICall_t call) override
    {
        if (call != m_call) return;
        m_call = 0;
        (m_handler->*m_function)(static_cast<Result*>(param), ioFailure);
    }
    int GetCallbackSizeBytes() override { return static_cast<int>(sizeof(Result)); }

private:
    SteamAPICall_t m_call = 0;
    Handler* m_handler = nullptr;
    Function m_function = nullptr;
};

// Base of every heap holder of one call: kept in the pending list from
// construction to destruction.
class SteamPendingCall {
public:
    SteamPendingCall();
    virtual ~SteamPendingCall();
    SteamPendingCall(const SteamPendingCall&) = delete;
    SteamPendingCall& operator=(const SteamPendingCall&) = delete;

private:
    friend void Steam_DeletePendingCalls();
    SteamPendingCall* m_previous = nullptr;
    SteamPendingCall* m_next = nullptr;
};

// Deletes every holder still waiting for its result.
void Steam_DeletePendingCalls();

// ---- Areas -------------------------------------------------------------------

void Steam_UserStats_Init();
void Steam_UserStats_Shutdown();
void Steam_UserStats_StoreStep();
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
