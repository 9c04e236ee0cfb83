#!/usr/bin/env bash
# Opens the Standalone app on a private X server and drives it as a user would, with real mouse clicks: opens and
# closes the edit pane, chooses each of the four layout modes and quits with the window's close button. In every state
# that the offscreen renderer also draws, the editor's part of the real window must show exactly the rendered pixels.
#
# Usage: drive-standalone.sh <Standalone app> <morvane_render_screenshots> <work folder>
# The work folder keeps a screenshot of the whole window in Top Strip (window-top-strip.png), the editor's part of the
# window in each state compared (actual-*.png) and where it differed from the rendered picture (difference-*.png).
set -euo pipefail

if [[ $# -ne 3 ]]; then
    echo "Usage: $0 <Standalone app> <morvane_render_screenshots> <work folder>" >&2
    exit 2
fi

app=$1
renderer=$2
work=$3

for tool in Xvfb xdotool import compare convert; do
    if ! command -v "$tool" >/dev/null; then
        echo "$tool is missing: scripts/install-deps.sh installs it" >&2
        exit 1
    fi
done

rm -rf "$work"
mkdir -p "$work/home"

xvfbPid=""
appPid=""

# Either program may have ended already.
cleanUp ()
{
    local pid
    for pid in $appPid $xvfbPid; do
        kill "$pid" 2>/dev/null || true
    done
}
trap cleanUp EXIT

fail ()
{
    echo "FAILED: $*" >&2
    if [[ -s $work/app.log ]]; then
        echo "The app's output:" >&2
        cat "$work/app.log" >&2
    fi
    exit 1
}

# Retries a check until it holds, however long a busy machine takes: the app answers a click only once its message
# loop has run. What is awaited is printed first, so that a wait that never ends, which CTest's timeout stops, names
# itself in the test's output; a wait for a program that has ended fails at once.
eventually ()
{
    local description=$1 pid
    shift
    echo "Waiting until $description"

    until "$@"; do
        for pid in $xvfbPid $appPid; do
            kill -0 "$pid" 2>/dev/null || fail "a program ended while waiting until $description (Xvfb: $work/xvfb.log)"
        done
        sleep 0.05
    done
}

# The editor's pictures in the Standalone's state: no audio reaches it (its input starts muted) and it has no host
# transport.
"$renderer" "$work/expected" --silent >/dev/null

# A server of its own keeps windows of tests running in parallel from covering the app; -displayfd lets the server
# pick a free display and report it once it accepts connections, so parallel runs never race for a number.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfbPid=$!
eventually "Xvfb has started" test -s "$work/display"
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY

# A fresh home and no XDG_CONFIG_HOME: the app starts from its default settings and writes them nowhere else.
env -u XDG_CONFIG_HOME HOME="$work/home" "$app" >"$work/app.log" 2>&1 &
appPid=$!

window=""
findWindow ()
{
    window=$(xdotool search --onlyvisible --name '^morvane$' 2>/dev/null | head -n 1)
    [[ -n $window ]]
}
eventually "the app's window appears" findWindow

# Sets X, Y, WIDTH and HEIGHT to a window's place and size on the screen.
geometryOf ()
{
    eval "$(xdotool getwindowgeometry --shell "$1")"
}

windowX=0 windowY=0 windowWidth=0 windowHeight=0
readGeometry ()
{
    geometryOf "$window"
    windowX=$X windowY=$Y windowWidth=$WIDTH windowHeight=$HEIGHT
}

xdotool mousemove --sync 0 0

# A new editor is 250 x 178. The app frames it with a border on three sides and its title and notification bars above.
readGeometry
border=$(((windowWidth - 250) / 2))
editorTop=$((windowHeight - 178 - border))
editorWidth=250
editorHeight=178

editorSizeIs ()
{
    readGeometry
    [[ $windowWidth -eq $(($1 + 2 * border)) && $windowHeight -eq $(($2 + editorTop + border)) ]]
}

# Clicks at a point given in the editor's coordinates, then moves the pointer off the window so no control stays lit.
clickEditor ()
{
    xdotool mousemove --sync $((windowX + border + $1)) $((windowY + editorTop + $2)) click 1
    xdotool mousemove --sync 0 0
}

captureEditor ()
{
    import -window root -crop "${editorWidth}x${editorHeight}+$((windowX + border))+$((windowY + editorTop))" +repage "$1"
}

# Compares the editor with a rendered picture; a rectangle "x0,y0 x1,y1" given as second argument is left out of the
# comparison.
editorShows ()
{
    local picture=$1 ignored=${2:-}
    local actual=$work/actual-$picture.png expected=$work/expected/$picture.png
    captureEditor "$actual"

    if [[ -n $ignored ]]; then
        convert "$actual" -fill black -draw "rectangle $ignored" "$work/masked-actual.png"
        convert "$expected" -fill black -draw "rectangle $ignored" "$work/masked-expected.png"
        actual=$work/masked-actual.png
        expected=$work/masked-expected.png
    fi

    [[ $(compare -metric AE "$actual" "$expected" "$work/difference-$picture.png" 2>&1) == 0 ]]
}

expectEditor ()
{
    local newWidth=$1 newHeight=$2 picture=$3 ignored=${4:-}
    eventually "the editor is $newWidth x $newHeight" editorSizeIs "$newWidth" "$newHeight"
    editorWidth=$newWidth
    editorHeight=$newHeight

    if [[ -n $picture ]]; then
        eventually "the window shows $work/expected/$picture.png (the latest capture and its differences: $work/actual-$picture.png, $work/difference-$picture.png)" \
            editorShows "$picture" "$ignored"
    fi
}

menu=""
findMenu ()
{
    menu=$(xdotool search --onlyvisible --name '^menu$' 2>/dev/null | head -n 1)
    [[ -n $menu ]]
}

noMenu ()
{
    ! findMenu
}

# The layout box sits in the second header row of a window narrower than 420 pixels, else in the one row.
chooseLayout ()
{
    local item=$1

    if ((editorWidth < 420)); then
        clickEditor $((editorWidth / 2)) 37
    else
        clickEditor $((editorWidth - 138)) 12
    fi

    eventually "the layout box has opened its menu" findMenu
    # A JUCE menu ignores a click that ends within 250 ms of its opening.
    sleep 0.3
    geometryOf "$menu"
    # Four items of equal height.
    xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + HEIGHT * (2 * item + 1) / 8)) click 1
    xdotool mousemove --sync 0 0
    eventually "the layout menu has closed" noMenu
}

clickEditButton ()
{
    if ((editorWidth < 420)); then
        clickEditor $((editorWidth - 64)) 15
    else
        clickEditor $((editorWidth - 69)) 12
    fi
}

expectEditor 250 178 custom-midnight

# The clicked button keeps the keyboard focus, which JUCE draws as a more saturated fill; offscreen nothing has focus.
clickEditButton
expectEditor 250 498 edit-pane-250x498-midnight "168,4 203,25"

# Closing the pane keeps the window's size; the next preset proves the pane is closed, since it would add 320 pixels.
clickEditButton
expectEditor 250 498 ""

chooseLayout 1
expectEditor 640 92 top-strip-midnight
import -window root -crop "${windowWidth}x${windowHeight}+${windowX}+${windowY}" +repage "$work/window-top-strip.png"

chooseLayout 3
expectEditor 220 520 sidebar-midnight

chooseLayout 2
expectEditor 250 178 mini-tile-midnight

chooseLayout 0
expectEditor 250 178 custom-midnight

# The close button is the rightmost of the title bar's buttons.
readGeometry
xdotool mousemove --sync $((windowX + windowWidth - border - 17)) $((windowY + border + 13)) click 1

appExited ()
{
    ! kill -0 "$appPid" 2>/dev/null
}
eventually "the app quits after its close button was clicked" appExited

status=0
wait "$appPid" || status=$?
appPid=""

if [[ $status -ne 0 ]]; then
    fail "the app exited with status $status"
fi

# Quitting through the close button saves the plug-in's state into the app's settings.
if ! grep -q 'name="filterState"' "$work/home/.config/morvane.settings" 2>/dev/null; then
    fail "the app saved no state when it quit"
fi

echo "The Standalone app showed the rendered pictures in every state and quit cleanly; screenshots in $work"
