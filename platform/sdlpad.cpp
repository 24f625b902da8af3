// Gamepads on SDL's game-controller interface: pads opened as they are plugged in and closed as they
// go, every pad's buttons and left stick folded into one pad for the game.
//
// For the end-to-end tests only: TESSARY_TEST_PAD=<file> makes the game read commands appended to
// that file, one a line, and play them on a virtual pad: "attach", "detach", "down <button>",
// "up <button>", "stick <leftx|lefty> <-32768..32767>", buttons named as in SDL mappings (a, b, x,
// y, back, start, dpup, dpdown, dpleft, dpright...). The variable is not meant for players.
#include "platform/sdlpad.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>

namespace {

struct Pad {
    SDL_GameController *controller;
    uint32_t buttons;
    int32_t stick[2];
};

struct Pads {
    bool started = false;
    std::map<SDL_JoystickID, Pad> open;
    uint32_t buttons = 0;    // what the game was last told
    int32_t stick[2] = {};
    std::set<std::string> unknown; // joysticks already reported as having no mapping
    // The test pad.
    std::string script;
    long offset = 0;
    std::string partial;
    SDL_Joystick *virtualpad = nullptr;
};

Pads pads;

// A mappings file larger than this is not a mappings file.
constexpr long largestmappings = 4L << 20;

void post(std::deque<PlatformMessage> &queue, uint32_t message, uintptr_t wparam, intptr_t lparam)
{
    queue.push_back({message, wparam, lparam});
}

// Tells the game what changed in the pads taken together.
void fold(std::deque<PlatformMessage> &queue)
{
    uint32_t buttons = 0;
    int32_t stick[2] = {};
    for (const auto &entry : pads.open) {
        buttons |= entry.second.buttons;
        for (int a = 0; a < 2; a++)
            if (std::abs(entry.second.stick[a]) > std::abs(stick[a]))
                stick[a] = entry.second.stick[a];
    }
    for (int32_t b = 0; b < padbuttons_count; b++) {
        uint32_t bit = 1u << b;
        if ((buttons ^ pads.buttons) & bit)
            post(queue, buttons & bit ? WM_PADDOWN : WM_PADUP, uintptr_t(b), 0);
    }
    pads.buttons = buttons;
    for (int a = 0; a < 2; a++)
        if (stick[a] != pads.stick[a]) {
            pads.stick[a] = stick[a];
            post(queue, WM_PADSTICK, uintptr_t(a), stick[a]);
        }
}

void loadmappings(const char *path)
{
    struct stat st;
    if (stat(path, &st) != 0)
        return;
    if (!S_ISREG(st.st_mode) || st.st_size > largestmappings) {
        std::fprintf(stderr, "Tessary: %s is not a mappings file; pads use SDL's own mappings.\n", path);
        return;
    }
    if (SDL_GameControllerAddMappingsFromFile(path) < 0)
        std::fprintf(stderr, "Tessary: %s: %s\n", path, SDL_GetError());
}

// A joystick SDL cannot map to a gamepad is named once, with the way to teach it.
void reportunknown(int index)
{
    if (SDL_IsGameController(index))
        return;
    char guid[64];
    SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(index), guid, sizeof guid);
    const char *name = SDL_JoystickNameForIndex(index);
    if (!pads.unknown.insert(guid).second)
        return;
    std::fprintf(stderr,
                 "Tessary: the controller \"%s\" (%s) has no gamepad mapping; add a line for it to "
                 "gamecontrollerdb.txt in the data folder or to SDL_GAMECONTROLLERCONFIG.\n",
                 name ? name : "unnamed", guid);
}

SDL_GameControllerButton buttonnamed(const char *name)
{
    return SDL_GameControllerGetButtonFromString(name);
}

void attachvirtual()
{
    if (pads.virtualpad)
        return;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = padbuttons_count;
    desc.button_mask = (1u << padbuttons_count) - 1;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.name = "Test pad";
    int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0 || !(pads.virtualpad = SDL_JoystickOpen(index)))
        std::fprintf(stderr, "Tessary: the test pad: %s\n", SDL_GetError());
}

void detachvirtual()
{
    if (!pads.virtualpad)
        return;
    SDL_JoystickID id = SDL_JoystickInstanceID(pads.virtualpad);
    SDL_JoystickClose(pads.virtualpad);
    pads.virtualpad = nullptr;
    for (int i = 0, n = SDL_NumJoysticks(); i < n; i++)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
}

void command(const std::string &line)
{
    char verb[16] = {}, what[32] = {};
    int value = 0;
    int n = std::sscanf(line.c_str(), "%15s %31s %d", verb, what, &value);
    bool ok = n >= 1;
    if (ok && std::strcmp(verb, "attach") == 0)
        attachvirtual();
    else if (ok && std::strcmp(verb, "detach") == 0)
        detachvirtual();
    else if (n >= 2 && (std::strcmp(verb, "down") == 0 || std::strcmp(verb, "up") == 0) &&
             buttonnamed(what) != SDL_CONTROLLER_BUTTON_INVALID && pads.virtualpad)
        SDL_JoystickSetVirtualButton(pads.virtualpad, buttonnamed(what), verb[0] == 'd');
    else if (n == 3 && std::strcmp(verb, "stick") == 0 && pads.virtualpad &&
             SDL_GameControllerGetAxisFromString(what) != SDL_CONTROLLER_AXIS_INVALID)
        SDL_JoystickSetVirtualAxis(pads.virtualpad, SDL_GameControllerGetAxisFromString(what),
                                   Sint16(std::clamp(value, -32768, 32767)));
    else if (ok)
        std::fprintf(stderr, "Tessary: the test pad cannot do \"%s\"\n", line.c_str());
}

} // namespace

void startgamepads()
{
    if (pads.started)
        return;
    pads.started = true;
    const char *script = std::getenv("TESSARY_TEST_PAD");
    if (script && *script) {
        pads.script = script;
        // The test's window may not hold the focus under a bare X server.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    }
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        std::fprintf(stderr, "Tessary: no gamepads: %s\n", SDL_GetError());
        return;
    }
    loadmappings("gamecontrollerdb.txt");
}

bool gamepadevent(const SDL_Event &e, std::deque<PlatformMessage> &queue)
{
    switch (e.type) {
    case SDL_JOYDEVICEADDED:
        reportunknown(e.jdevice.which);
        return true;
    case SDL_CONTROLLERDEVICEADDED: {
        SDL_GameController *c = SDL_GameControllerOpen(e.cdevice.which);
        if (!c)
            return true;
        SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
        if (pads.open.count(id)) {
            SDL_GameControllerClose(c); // already open: SDL names a pad again when a mapping arrives
            return true;
        }
        pads.open[id] = Pad{c, 0, {0, 0}};
        post(queue, WM_PADADDED, uintptr_t(pads.open.size()), 0);
        return true;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        auto it = pads.open.find(e.cdevice.which);
        if (it == pads.open.end())
            return true;
        SDL_GameControllerClose(it->second.controller);
        pads.open.erase(it);
        fold(queue); // its buttons come up before it goes
        post(queue, WM_PADREMOVED, uintptr_t(pads.open.size()), 0);
        return true;
    }
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP: {
        auto it = pads.open.find(e.cbutton.which);
        if (it == pads.open.end() || e.cbutton.button >= padbuttons_count)
            return true;
        uint32_t bit = 1u << e.cbutton.button;
        bool down = e.type == SDL_CONTROLLERBUTTONDOWN;
        it->second.buttons = down ? it->second.buttons | bit : it->second.buttons & ~bit;
        fold(queue);
        return true;
    }
    case SDL_CONTROLLERAXISMOTION: {
        auto it = pads.open.find(e.caxis.which);
        if (it == pads.open.end() || e.caxis.axis > SDL_CONTROLLER_AXIS_LEFTY)
            return true;
        it->second.stick[e.caxis.axis] = e.caxis.value;
        fold(queue);
        return true;
    }
    default: return false;
    }
}

void pollgamepads()
{
    if (pads.script.empty())
        return;
    FILE *f = std::fopen(pads.script.c_str(), "rb");
    if (!f)
        return;
    char buffer[4096];
    if (std::fseek(f, pads.offset, SEEK_SET) == 0) {
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
            pads.offset += long(n);
            pads.partial.append(buffer, n);
        }
    }
    std::fclose(f);
    size_t end;
    while ((end = pads.partial.find('\n')) != std::string::npos) {
        command(pads.partial.substr(0, end));
        pads.partial.erase(0, end + 1);
    }
    if (pads.partial.size() > 256)
        pads.partial.clear(); // no command is that long
}
