### Main menu, connection dialogs and the dedicated-server address (English, United States).

## Main menu

welcome-user = Welcome, { $username }!
ready-for-battle = The arena is waiting.
choose-your-path = Choose your path
practice-mode = Practice
start-lobby = Create a lobby
join-server = Join server
waiting-steam-auth = Waiting for Steam to sign you in...
save-server-settings = Save or cancel the server address first.
settings = Settings
exit = Exit

## Connecting, a lost connection, and a match still running

connecting-to-server = Connecting to the server...
cancel = Cancel
active-match-found = Match in progress
connection-lost = Connection lost
disconnected-from-server = Disconnected from the server
connection-was-lost = The connection to the server was lost.
ok = OK
match-in-progress = You are still in a match
match-in-progress-desc = A match you joined is still being played. Rejoin it, or leave it behind.
# $state is the match's state as the matchmaking service reports it.
match-state = State: { $state ->
    [Creating] being set up
    [Deploying] starting its server
    [Ready] ready
    [InProgress] in progress
    [Finished] finished
    [Failed] failed
   *[other] { $state }
}
server-info = Server: { $ip }:{ NUMBER($port, useGrouping: 0) }
reconnect = Rejoin
abandon = Leave it

## Dedicated-server address

dedicated-server = Dedicated server
host = Host
port = Port
edit = Edit
save = Save
invalid-port = The port must be a whole number from 0 to 65535.
