// brodenhaim in a web page: the options come from the page's address (the
// page passes ?seed=N as --seed N), a script from ?script=URL.
#include <emscripten.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "game/main_sequence.h"
#include "hosts/common/exit_codes.h"
#include "hosts/common/output/code_page.h"
#include "hosts/common/command_line/options.h"
#include "hosts/web/page_glue.h"
#include "hosts/web/web_host.h"
#include "platform/machine.h"

namespace {

WebHost host;

std::string PageScript()
{
    std::string text(web_script_length() + 1, '\0');
    web_script_copy(text.data(), text.size());
    text.pop_back();
    return text;
}

} // namespace

// For the page's tests: the game state as the headless host writes it, and
// the model's pointer. Both only read.
extern "C" EMSCRIPTEN_KEEPALIVE const char* brodenhaim_state()
{
    static std::string json;
    json = host.StateJson();
    return json.c_str();
}

extern "C" EMSCRIPTEN_KEEPALIVE const char* brodenhaim_pointer()
{
    static std::string json;
    json = nlohmann::json{{"x", pc::machine.mouseX}, {"y", pc::machine.mouseY}, {"buttons", pc::machine.mouseButtons}}
               .dump();
    return json.c_str();
}

// The characters of the code page, codes 0..255 in order, for the page's
// text screen.
extern "C" EMSCRIPTEN_KEEPALIVE const char* brodenhaim_code_page()
{
    static std::string text;
    if (text.empty()) {
        for (int code = 0; code < 256; ++code) {
            text += PcCharacterUtf8(static_cast<uint8_t>(code));
        }
    }
    return text.c_str();
}

// Touch input from the page (Pointer Events): a finger's place on the
// canvas, the throw buttons held, a tap.
extern "C" EMSCRIPTEN_KEEPALIVE void brodenhaim_touch_point(double canvasX, double canvasY)
{
    host.PointAt(canvasX, canvasY);
}

extern "C" EMSCRIPTEN_KEEPALIVE void brodenhaim_touch_buttons(int buttons)
{
    host.ButtonsChanged(static_cast<unsigned short>(buttons));
}

extern "C" EMSCRIPTEN_KEEPALIVE void brodenhaim_touch_tap()
{
    host.Tap();
}

// The page is out of sight or has lost the focus.
extern "C" EMSCRIPTEN_KEEPALIVE void brodenhaim_pause()
{
    host.Pause();
}

int main(int argc, char** argv)
{
    Options options;
    std::string error;
    if (!ParseOptions(std::vector<std::string>(argv + 1, argv + argc), options, error) ||
        !host.Open(options, PageScript(), error)) {
        web_fail(error.c_str());
        return kExitBadInput;
    }
    pc::Boot(&host, options.memory);
    host.Listen();
    GameMain();
    pc::Terminate(pc::kExitNormal);
}
