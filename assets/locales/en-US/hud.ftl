### The in-match HUD: quick menu, stats, spellbook, attributes, tooltips and announcements
### (English, United States).

## Quick menu

menu = Menu
resume = Resume
disconnect = Disconnect
quit-game = Quit game

## Stats

stats = Stats
combat-stats = Combat
stat-physical-attack = Physical attack
stat-physical-defense = Physical defense
stat-magical-attack = Magical attack
stat-magical-defense = Magical defense
stat-speed = Speed
stat-evasion = Evasion
stat-attack-speed = Attack speed
stat-crit-chance = Critical chance
stat-cooldown-reduction = Cooldown reduction
stat-cast-time = Cast time
regeneration = Regeneration
stat-hp-regen = Health
stat-mana-regen = Mana
stat-stamina-regen = Stamina
close = Close

## Spellbook

spellbook = Spellbook
spell-learning = Learn spells
available-points = { $points ->
    [0] No spell points left
    [one] 1 spell point to spend
   *[other] { $points } spell points to spend
}
upgrade = Upgrade
learn = Learn
max-spells-reached = Your spellbook is full: four spells at most.
reset-spellbook = Reset spellbook
# $action is the text of "upgrade" or "learn".
action-cost = { $action } ({ $cost ->
    [one] 1 point
   *[other] { $cost } points
})
level-n = Level { $level }

## Attributes

attr-strength = Strength
attr-strength-tooltip = Raises physical attack, and a little attack speed.
attr-toughness = Toughness
attr-toughness-tooltip = Raises physical defense, and a little magical defense.
attr-agility = Agility
attr-agility-tooltip = Raises speed, attack speed, evasion and stamina.
attr-precision = Precision
attr-precision-tooltip = Raises critical chance, and a little physical attack and evasion.
attr-focus = Focus
attr-focus-tooltip = Shortens cast times and cooldowns, and adds a little magical attack.
attr-mental = Willpower
attr-mental-tooltip = Raises magical defense and shortens cooldowns.
attr-intelligence = Intelligence
attr-intelligence-tooltip = Raises magical attack and mana.
attr-constitution = Constitution
attr-constitution-tooltip = Raises health, and a little physical defense and speed.
attribute-points = Attribute points

## Spell and buff tooltips

mana-cost = Mana cost: { $cost }
# $time is already written with one decimal.
cooldown-time = Cooldown: { $time } s
cooldown-remaining = Ready in { $time } s
not-enough-mana = Not enough mana
ready-to-cast = Ready to cast
time-remaining = { $time } s left

## Over the player

no-stamina = Out of stamina!
respawning-in = Back in the fight in { $seconds ->
    [one] 1 second
   *[other] { $seconds } seconds
}

## Status line and announcements

loading = Loading...
waiting-for-players = Waiting for { $count ->
    [one] 1 player
   *[other] { $count } players
}...
waiting = Waiting for the round to start
round-draw = Draw!
# $team is the team's letter.
team-wins-round = Team { $team } wins the round!
timeout = Time out
paused = Paused
team-wins-match = Team { $team } wins the match!
match-starting = The match is about to start
get-ready = Get ready!
match-finished = Match over
learn-phase = Learn
learn-phase-desc = Spend your points on new spells.
hunt-phase = Hunt
hunt-phase-desc = Hunt monsters and rivals, and find the treasure.
stay-alive = Stay alive!
protect-treasure = Hold on to the treasure until the clock runs out!
no-team-captured = No team held the treasure.
round-complete = Round complete
