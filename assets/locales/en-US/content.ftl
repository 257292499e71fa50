### Names and descriptions of the game's content (English, United States).
### Spells: "spell-" and the spell's name in lower case, spaces as "-"; the same and "-desc".
### Buffs: "buff-" and the buff's sprite name in lower case; the same and "-desc".

## Spells

spell-fireball = Fireball
spell-fireball-desc = Hurls a ball of fire that bursts on impact and leaves the target burning for a few seconds.
spell-frostbolt = Frostbolt
spell-frostbolt-desc = A shard of ice that chills its target, slowing it for two seconds.
spell-mend = Mend
spell-mend-desc = A gentle bolt of light that restores health to the first one it touches over three seconds. Aim it at an ally.
spell-shadowbind = Shadowbind
spell-shadowbind-desc = Binds the target in shadow: it can barely move for a moment.
spell-starfall = Starfall
spell-starfall-desc = Calls down a falling star a short way ahead. Whoever stands in it is struck and left open to magic.

## Buffs

buff-arcane_focus = Arcane Focus
buff-arcane_focus-desc = Sharper spells and a steadier mind: magical attack +25%, magical defense +15%.
buff-might = Might
buff-might-desc = Heavier blows: physical attack +25% and critical chance +10.
buff-renewal = Renewal
buff-renewal-desc = Wounds close and breath comes back: restores health and stamina while it lasts.
buff-swiftness = Swiftness
buff-swiftness-desc = Quicker feet and a quicker blade: movement speed +30%, attack speed +25%.
