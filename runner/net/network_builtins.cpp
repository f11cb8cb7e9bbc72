// The network built-ins: each reads its arguments, finds its socket or
// buffer and calls the socket layer.

#include <cmath>
#include <cstring>

#include "runner/data/buffer_table.h"
#include "runner/net/network.h"
#include "runner/net/rely.h"
#include "runner/net/zb_server.h"
#include "runner/net/zb_socket.h"
#include "runner/net/zb_socket_m.h"
#include "runner/script/arg_readers.h"
#include "runner/script/function_table.h"
#include "runner/script/runtime_error.h"
#include "runner/script/shared_string.h"

namespace {

// Turns script calls into work on the socket table and the socket layer. The creating, connecting
// and sending functions first store a default result, then check their arguments through the
// shared helpers for ports, sockets and buffer ranges, and store the real result last, so an early
// return leaves the default in place. Creation ties a new object to a slot whose index becomes the
// script's handle; later calls look that index up afresh, since the slot may have been freed in
// between. InitNetworkFunctions empties the table and registers the functions by name.
constexpr int kMaxServerClients = 1014;
constexpr size_t kScriptReceiveBuffer = 65536;

void SetReal(RValue& result, double d) { RValue_SetReal(&result, d); }

void StartSockets()
{
    // A local static is initialised by the first call only, so Winsock_Init runs once however many
    // built-ins ask for it. The comma expression drops its result and stores true.
    static const bool started = (Winsock_Init(), true);
    (void)started;
}

// A port argument: a whole number from 0 to 65535, else -1. A port outside
// the range would otherwise wrap to another port (112967 listening on
// 47431) and a fraction or NaN would name one the script never meant.
int PortArgument(RValue* args, int i)
{
    // The number itself: the real reader would make NaN a 0.
    const double port = RValue_Kind(args[i]) == KIND_NUMBER ? args[i].val : Code_GetArgReal(args, i);
    // Written as a negated range because NaN fails every comparison and so is refused too. 6510
    // passes, while -1, 65536 and 80.5 give -1.
    if (!(port >= 0.0 && port <= 65535.0) || port != std::floor(port)) return -1;
    return static_cast<int>(port);
}

// The socket test: a slot in use in 0 … 1023 (its server's main socket
// when it holds a server).
zbSocket* SocketArgument(RValue* args, int i) { return Network_SocketOf(Code_GetArgInt32(args, i)); }

// The bytes of the buffer argument to send: never more than the buffer
// holds, whatever size the script names.
bool BufferBytes(RValue* args, int bufferArg, int sizeArg, const uint8_t** data, size_t* size)
{
    Buffer_Standard* buffer = Buffer_Get(Code_GetArgInt32(args, bufferArg));
    if (buffer == nullptr) return false;
    const int32_t asked = Code_GetArgInt32(args, sizeArg);
    // With a 16-byte buffer, sizes 0 to 16 pass, while 17 and -1 raise the error. The two outputs
    // are set only on success, so a caller must test the return value before using them.
    if (asked < 0 || asked > buffer->Size()) {
        Runtime_Error("Illegal size: more bytes than the buffer holds", false);
        return false;
    }
    *data = buffer->Data();
    *size = static_cast<size_t>(asked);
    return true;
}

// The result stays -1 until the socket is set up and then becomes its slot index. The port matters
// only when bind is true.
void CreateSocket(RValue& result, int type, bool bind, int port)
{
    SetReal(result, -1);
    StartSockets();
    if (type == NET_TYPE_BLUETOOTH) Runtime_Error("Error: Bluetooth not yet implemented", false);
    const int index = Network_AllocSlot();
    if (index < 0) return Runtime_Error("Cannot allocate any more sockets", false);
    auto* socket = new zbSocket(type);
    Network_Slot(index)->socket = socket;
    // The id must equal the slot index: the reliable layer is given this id and finds the socket
    // again through Network_SocketOf.
    socket->m_id = index;
    socket->AllocateBuffer(kScriptReceiveBuffer);
    if (bind) {
        socket->OpenSocket();
        // A NET_TYPE_WS socket is opened and given its port, but not bound here. For the other
        // types a failed Bind gives the slot back, the socket with it, and the script sees -1.
        if (type != NET_TYPE_WS && socket->Bind(SocketAddress{0, static_cast<uint16_t>(port)}) != 0) {
            Network_DestroySlot(index);
            return;
        }
        socket->m_port = port;
    } else if (type == NET_TYPE_UDP || type == NET_TYPE_TCP_DATAGRAMS) {
        // The two types that Network_Process reads as datagrams are opened now, since a script may
        // send on them without a connect call first.
        socket->OpenSocket();
    }
    SetReal(result, index);
}

// The port and the client limits are checked before a slot is taken, so a call refused for them
// leaves the table as it was.
void CreateServer(RValue& result, RValue* args, bool raw)
{
    SetReal(result, -1);
    const int type = Code_GetArgInt32(args, 0);
    const int port = PortArgument(args, 1);
    const int maxClients = Code_GetArgInt32(args, 2);
    StartSockets();
    // A bad port gives -1 without a runtime error, unlike a bad client count.
    if (port < 0) return;
    if (maxClients > kMaxServerClients) {
        char message[128];
        std::snprintf(message, sizeof message,
                      "Maximum number of clients for server must be less than %d on this platform", kMaxServerClients);
        return Runtime_Error(message, false);
    }
    if (maxClients < 1) return Runtime_Error("Maximum number of clients for server cannot be less than 1", false);
    if (type == NET_TYPE_BLUETOOTH) Runtime_Error("Error: Bluetooth not yet implemented", false);
    const int index = Network_AllocSlot();
    if (index < 0) return Runtime_Error("Cannot allocate anymore sockets", false);
    auto* server = new zbServer(raw);
    // The server is not in its slot yet, so it is deleted directly instead of being doomed.
    // Clearing inUse is enough to give the slot back, because Network_AllocSlot resets the other
    // fields when it hands the slot out again.
    if (server->Create(type, port, maxClients, false) < 0) {
        delete server;
        Network_Slot(index)->inUse = false;
        return;
    }
    Network_Slot(index)->server = server;
    server->SetId(index);
    SetReal(result, index);
}

void Net_SendUDP(RValue& result, RValue* args, bool withHeader)
{
    SetReal(result, -1);
    zbSocket* socket = SocketArgument(args, 0);
    const ArgText host = Code_GetArgString(args, 1);
    const int port = PortArgument(args, 2);
    const uint8_t* data = nullptr;
    size_t size = 0;
    // The tests run left to right, so a missing socket or a bad port returns before BufferBytes
    // can raise its size error. A null host must stop here, because the reliable path builds a
    // std::string from it.
    if (socket == nullptr || port < 0 || !BufferBytes(args, 3, 4, &data, &size) || host.get() == nullptr) return;
    // Only the form with a header can be reliable; the raw form goes straight to SendTo even on a
    // reliable socket. The id is passed on instead of the pointer, so a later resend looks the
    // socket up again and fails cleanly if its slot is free.
    if (withHeader && socket->m_reliable) {
        return SetReal(result, static_cast<double>(RELY_SendReliable(socket->m_id, host.get(), port, data, size)));
    }
    SetReal(result, static_cast<double>(socket->SendTo(host.get(), port, data, size, withHeader)));
}

#define NETWORK_BUILTIN(name)                                                                                          \
    void name([[maybe_unused]] RValue& result, CInstance*, CInstance*, [[maybe_unused]] int argc,                      \
              [[maybe_unused]] RValue* args)

NETWORK_BUILTIN(F_NETWORK_Create_Socket) { CreateSocket(result, Code_GetArgInt32(args, 0), false, 0); }

NETWORK_BUILTIN(F_NETWORK_Create_Socket_Ext)
{
    const int port = PortArgument(args, 1);
    if (port < 0) return SetReal(result, -1);
    CreateSocket(result, Code_GetArgInt32(args, 0), true, port);
}

NETWORK_BUILTIN(F_NETWORK_Create_Server) { CreateServer(result, args, false); }
NETWORK_BUILTIN(F_NETWORK_Create_Server_Raw) { CreateServer(result, args, true); }

// network_connect and network_connect_raw: a socket index that names no
// socket is refused with the default result.
void Connect(RValue& result, int argc, RValue* args, bool handshake)
{
    SetReal(result, 0);
    StartSockets();
    if (handshake && argc != 3) return Runtime_Error("Illegal argument count", false);
    const int index = Code_GetArgInt32(args, 0);
    if (index < 0) return Runtime_Error("Illegal socket index", false);
    NetworkSlot* slot = Network_Slot(index);
    // The slot must hold a socket of its own. SocketArgument would also accept a server's main
    // socket, which is not one to connect.
    if (slot == nullptr || !slot->inUse || slot->socket == nullptr) return;
    const ArgText host = Code_GetArgString(args, 1);
    const int port = PortArgument(args, 2);
    if (port < 0) return SetReal(result, -1);
    zbSocket* socket = slot->socket;
    SetReal(result, handshake ? socket->ConnectHandshake(host.get(), port) : socket->Connect(host.get(), port));
}

NETWORK_BUILTIN(F_NETWORK_Connect) { Connect(result, argc, args, true); }
NETWORK_BUILTIN(F_NETWORK_Connect_Raw) { Connect(result, argc, args, false); }

NETWORK_BUILTIN(F_NETWORK_Send_Packet)
{
    SetReal(result, -1);
    zbSocket* socket = SocketArgument(args, 0);
    const uint8_t* data = nullptr;
    size_t size = 0;
    // A size beyond the buffer sends nothing and leaves -1; it is not cut down to fit.
    if (socket == nullptr || !BufferBytes(args, 1, 2, &data, &size)) return;
    SetReal(result, static_cast<double>(socket->SendPacket(data, size)));
}

NETWORK_BUILTIN(F_NETWORK_Send_Raw)
{
    SetReal(result, -1);
    zbSocket* socket = SocketArgument(args, 0);
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (socket == nullptr || !BufferBytes(args, 1, 2, &data, &size)) return;
    SetReal(result, static_cast<double>(socket->Send(data, size)));
}

NETWORK_BUILTIN(F_NETWORK_Send_Broadcast)
{
    SetReal(result, -1);
    StartSockets();
    // Checked ahead of the socket, so a bad buffer id raises an error here, where the other send
    // functions just return -1.
    if (Buffer_Get(Code_GetArgInt32(args, 2)) == nullptr) return Runtime_Error("Illegal Buffer ID", false);
    zbSocket* socket = SocketArgument(args, 0);
    const uint8_t* data = nullptr;
    size_t size = 0;
    if (socket == nullptr || !BufferBytes(args, 2, 3, &data, &size)) return;
    const int port = PortArgument(args, 1);
    if (port < 0) return;
    const int sent = socket->SendBroadcast(port, data, size);
    // A negative code passes through unchanged. Otherwise the script gets the size it asked for,
    // whatever count the socket returned: a 10-byte payload gives 10.
    SetReal(result, sent < 0 ? sent : static_cast<double>(size));
}

NETWORK_BUILTIN(F_NETWORK_Send_UDP) { Net_SendUDP(result, args, true); }
NETWORK_BUILTIN(F_NETWORK_Send_UDP_Raw) { Net_SendUDP(result, args, false); }

NETWORK_BUILTIN(F_NETWORK_Resolve)
{
    StartSockets();
    const ArgText host = Code_GetArgString(args, 0);
    const std::optional<std::string> text = Net_ResolveText(host.get());
    // The result is a string in both cases; a name that does not resolve gives an empty one.
    RValue_SetString(&result, text.has_value() ? text->c_str() : "");
}

// An index that is out of range or already free is ignored, so destroying twice does nothing more.
NETWORK_BUILTIN(F_NETWORK_Destroy) { Network_DestroySlot(Code_GetArgInt32(args, 0)); }

NETWORK_BUILTIN(F_NETWORK_Set_Timeout)
{
    SetReal(result, 0);
    zbSocket* socket = SocketArgument(args, 0);
    if (socket == nullptr) return;
    SetReal(result, socket->SetTimeouts(Code_GetArgInt32(args, 1), Code_GetArgInt32(args, 2)));
}

NETWORK_BUILTIN(F_NETWORK_Set_Config)
{
    SetReal(result, 0);
    const int option = Code_GetArgInt32(args, 0);
    // Options 2 to 4 name a socket slot; only a slot holding a socket counts.
    const auto socketOf = [args]() -> zbSocket* {
        // Argument 1 is read as a slot only when an option calls this, because options 0 and 1 use
        // the same argument as a timeout and as a flag.
        NetworkSlot* slot = Network_Slot(Code_GetArgInt32(args, 1));
        return slot != nullptr && slot->inUse ? slot->socket : nullptr;
    };
    switch (option) {
    case 0:
        Network_Config().connectTimeoutMs = Code_GetArgInt32(args, 1);
        break;
    case 1:
        Network_Config().nonBlocking = Code_GetArgBool(args, 1);
        break;
    case 2:
    case 3:
        // Option 2 switches the socket's network_send_udp to the reliable layer and option 3
        // switches it back. A slot without a socket is passed over and the result stays 0.
        if (zbSocket* socket = socketOf()) socket->m_reliable = option == 2;
        break;
    case 4:
        if (zbSocket* socket = socketOf()) SetReal(result, socket->SetHardClose());
        break;
    default:
        Runtime_Error("network_set_config : unknown parameter", false);
        SetReal(result, -1);
        break;
    }
}

#undef NETWORK_BUILTIN

// The number after each function is how many arguments it reads: network_send_udp takes socket,
// host, port, buffer and size, hence 5. A function that gains an argument needs its entry changed
// as well.
constexpr FunctionRegistration kNetworkBuiltins[] = {
    {"network_create_socket", F_NETWORK_Create_Socket, 1, 0},
    {"network_create_socket_ext", F_NETWORK_Create_Socket_Ext, 2, 0},
    {"network_create_server", F_NETWORK_Create_Server, 3, 0},
    {"network_create_server_raw", F_NETWORK_Create_Server_Raw, 3, 0},
    {"network_connect", F_NETWORK_Connect, 3, 0},
    {"network_connect_raw", F_NETWORK_Connect_Raw, 3, 0},
    {"network_send_packet", F_NETWORK_Send_Packet, 3, 0},
    {"network_send_raw", F_NETWORK_Send_Raw, 3, 0},
    {"network_send_broadcast", F_NETWORK_Send_Broadcast, 4, 0},
    {"network_send_udp", F_NETWORK_Send_UDP, 5, 0},
    {"network_send_udp_raw", F_NETWORK_Send_UDP_Raw, 5, 0},
    {"network_resolve", F_NETWORK_Resolve, 1, 0},
    {"network_destroy", F_NETWORK_Destroy, 1, 0},
    {"network_set_timeout", F_NETWORK_Set_Timeout, 3, 0},
    {"network_set_config", F_NETWORK_Set_Config, 2, 0},
};

}  // namespace

// Network_DestroyAll deletes its sockets outright, so this must not run while network code is on
// the stack.
void InitNetworkFunctions()
{
    // A new registration (a relaunch) starts with an empty table.
    Network_DestroyAll();
    FunctionTable_AddAll(kNetworkBuiltins);
}
