#include <gtest/gtest.h>

// After GoogleTest, whose names the X headers' macros would replace.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
namespace
{
// JUCE installs an X error handler only in applications of its own; without one, Xlib ends the program at the
// first protocol error. Windows raise such errors on an X server with no window manager, as under Xvfb: JUCE
// names window manager atoms that nobody has created there.
int ignoreXError (::Display*, XErrorEvent*)
{
    return 0;
}
} // namespace
#endif

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;

#if JUCE_LINUX
    // Connecting to the display loads the X library, whose functions are no-ops until then.
    if (juce::XWindowSystem::getInstance()->getDisplay() != nullptr)
        juce::X11Symbols::getInstance()->xSetErrorHandler (ignoreXError);
#endif

    return RUN_ALL_TESTS();
}
