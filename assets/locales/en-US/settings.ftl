### The settings screen (English, United States).

settings-subtitle = Make the game your own
back = Back
settings-general = General
settings-audio = Audio
settings-video = Video
settings-keybinds = Controls
settings-advanced = Advanced
reset = Reset
# Followed by ": " and the reason.
error-invalid-settings = These settings cannot be saved
error-save-failed = The settings could not be saved

## General

settings-general-title = General settings
language = Language
language-not-available = No other languages are available.
preview = Preview
settings-language-preview = This is how the game reads in the language you are using now.
language-change-notice = A new language takes effect as soon as you save.
more-settings-soon = More settings are on their way.

## Audio

settings-audio-title = Audio settings
volume-master = Master volume
volume-effects = Effects
volume-music = Music
quick-presets = Presets
preset-default = Default
preset-quiet = Quiet
preset-mute = Mute
audio-settings-note = Volume changes take effect as soon as you save.

## Video

settings-video-title = Video settings
resolution = Resolution
display-mode = Display mode
fullscreen = Fullscreen
windowed = Windowed
vsync = Vertical sync
enabled = On
disabled = Off
frame-rate-limit = Frame rate
fps-limit = Limit
unlimited = Unlimited
custom-fps = Custom
current-resolution = Current window size
video-settings-note = The resolution applies to windowed mode; fullscreen always fills the monitor.

## Controls

keyboard-controls = Keyboard and mouse
gamepad-controls = Gamepad
coming-soon = Coming soon
gamepad-customization-future = Gamepad buttons cannot be changed yet. A later version will let you rebind them.
movement = Movement
move-forward = Move up
move-backward = Move down
move-left = Move left
move-right = Move right
combat = Combat
melee-attack = Melee attack
block = Block
use-ability = Cast spell
dash = Dash
meditate = Meditate
spell-selection = Spells
# Followed by a space and the slot number.
spell-slot = Spell
item-slots = Items
# Followed by a space and the slot number.
item-slot = Item

## Advanced

advanced-settings = Advanced settings
developer-options = For developers and testers
show-advanced-options = Show advanced options
backend-configuration = Matchmaking service
quick-select = Quick pick
production = Official servers
local = Local test server
enable-advanced-options = Turn on the advanced options to change the matchmaking service address.
