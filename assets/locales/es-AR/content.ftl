### Nombres y descripciones del contenido del juego (español de Argentina).
### Hechizos: "spell-" y el nombre del hechizo en minúsculas, con "-" en lugar de espacios; lo mismo y "-desc".
### Efectos: "buff-" y el nombre del sprite del efecto en minúsculas; lo mismo y "-desc".

## Hechizos

spell-fireball = Bola de fuego
spell-fireball-desc = Tira una bola de fuego que explota al pegar y deja al objetivo prendido fuego unos segundos.
spell-frostbolt = Descarga de escarcha
spell-frostbolt-desc = Un fragmento de hielo que congela al objetivo y lo frena durante dos segundos.
spell-mend = Alivio
spell-mend-desc = Un rayo de luz suave que le devuelve salud durante tres segundos al primero que toca. Apuntalo a un aliado.
spell-shadowbind = Atadura sombría
spell-shadowbind-desc = Ata al objetivo con sombras: por un momento casi no se puede mover.
spell-starfall = Estrella fugaz
spell-starfall-desc = Hace caer una estrella un poco más adelante. El que esté ahí recibe el golpe y queda expuesto a la magia.

## Efectos

buff-arcane_focus = Foco arcano
buff-arcane_focus-desc = Hechizos más filosos y una mente más firme: ataque mágico +25 %, defensa mágica +15 %.
buff-might = Poderío
buff-might-desc = Golpes más pesados: ataque físico +25 % y probabilidad de crítico +10.
buff-renewal = Renovación
buff-renewal-desc = Las heridas se cierran y vuelve el aire: recupera salud y aguante mientras dura.
buff-swiftness = Celeridad
buff-swiftness-desc = Pies y espada más rápidos: velocidad de movimiento +30 %, velocidad de ataque +25 %.
