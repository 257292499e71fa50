### La interfaz de la partida: menú rápido, estadísticas, grimorio, atributos, descripciones y
### avisos (español de España).

## Menú rápido

menu = Menú
resume = Continuar
disconnect = Desconectar
quit-game = Salir del juego

## Estadísticas

stats = Estadísticas
combat-stats = Combate
stat-physical-attack = Ataque físico
stat-physical-defense = Defensa física
stat-magical-attack = Ataque mágico
stat-magical-defense = Defensa mágica
stat-speed = Velocidad
stat-evasion = Evasión
stat-attack-speed = Velocidad de ataque
stat-crit-chance = Probabilidad de crítico
stat-cooldown-reduction = Reducción de enfriamiento
stat-cast-time = Tiempo de lanzamiento
regeneration = Regeneración
stat-hp-regen = Salud
stat-mana-regen = Maná
stat-stamina-regen = Aguante
close = Cerrar

## Grimorio

spellbook = Grimorio
spell-learning = Aprender hechizos
available-points = { $points ->
    [0] No te quedan puntos de hechizo
    [one] Tienes 1 punto de hechizo para gastar
   *[other] Tienes { $points } puntos de hechizo para gastar
}
upgrade = Mejorar
learn = Aprender
max-spells-reached = Tu grimorio está lleno: cuatro hechizos como máximo.
reset-spellbook = Vaciar el grimorio
# $action es el texto de "upgrade" o de "learn".
action-cost = { $action } ({ $cost ->
    [one] 1 punto
   *[other] { $cost } puntos
})
level-n = Nivel { $level }

## Atributos

attr-strength = Fuerza
attr-strength-tooltip = Aumenta el ataque físico y, un poco, la velocidad de ataque.
attr-toughness = Dureza
attr-toughness-tooltip = Aumenta la defensa física y, un poco, la defensa mágica.
attr-agility = Agilidad
attr-agility-tooltip = Aumenta la velocidad, la velocidad de ataque, la evasión y el aguante.
attr-precision = Precisión
attr-precision-tooltip = Aumenta la probabilidad de crítico y, un poco, el ataque físico y la evasión.
attr-focus = Concentración
attr-focus-tooltip = Acorta los lanzamientos y los enfriamientos, y aumenta un poco el ataque mágico.
attr-mental = Voluntad
attr-mental-tooltip = Aumenta la defensa mágica y acorta los enfriamientos.
attr-intelligence = Inteligencia
attr-intelligence-tooltip = Aumenta el ataque mágico y el maná.
attr-constitution = Constitución
attr-constitution-tooltip = Aumenta la salud y, un poco, la defensa física y la velocidad.
attribute-points = Puntos de atributo

## Descripciones de hechizos y efectos

mana-cost = Coste de maná: { $cost }
# $time ya viene escrito con un decimal.
cooldown-time = Enfriamiento: { $time } s
cooldown-remaining = Listo en { $time } s
not-enough-mana = No tienes maná suficiente
ready-to-cast = Listo para lanzar
time-remaining = Quedan { $time } s

## Sobre el jugador

no-stamina = ¡Sin aguante!
respawning-in = Vuelves a la lucha en { $seconds ->
    [one] 1 segundo
   *[other] { $seconds } segundos
}

## Línea de estado y avisos

loading = Cargando...
waiting-for-players = Esperando { $count ->
    [one] a 1 jugador
   *[other] a { $count } jugadores
}...
waiting = Esperando a que empiece la ronda
round-draw = ¡Empate!
# $team es la letra del equipo.
team-wins-round = ¡El equipo { $team } gana la ronda!
timeout = Se acabó el tiempo
paused = En pausa
team-wins-match = ¡El equipo { $team } gana la partida!
match-starting = La partida va a empezar
get-ready = ¡Prepárate!
match-finished = Fin de la partida
learn-phase = Aprender
learn-phase-desc = Gasta tus puntos en hechizos nuevos.
hunt-phase = Cazar
hunt-phase-desc = Caza monstruos y rivales, y encuentra el tesoro.
stay-alive = ¡Sigue con vida!
protect-treasure = ¡Guarda el tesoro hasta que se acabe el tiempo!
no-team-captured = Ningún equipo ha conservado el tesoro.
round-complete = Ronda terminada
