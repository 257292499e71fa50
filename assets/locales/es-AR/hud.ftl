### La interfaz de la partida: menú rápido, estadísticas, grimorio, atributos, descripciones y
### avisos (español de Argentina).

## Menú rápido

menu = Menú
resume = Seguir jugando
disconnect = Desconectarse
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
stat-cooldown-reduction = Reducción de recarga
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
    [one] Tenés 1 punto de hechizo para gastar
   *[other] Tenés { $points } puntos de hechizo para gastar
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
attr-strength-tooltip = Sube el ataque físico y, un poco, la velocidad de ataque.
attr-toughness = Dureza
attr-toughness-tooltip = Sube la defensa física y, un poco, la defensa mágica.
attr-agility = Agilidad
attr-agility-tooltip = Sube la velocidad, la velocidad de ataque, la evasión y el aguante.
attr-precision = Precisión
attr-precision-tooltip = Sube la probabilidad de crítico y, un poco, el ataque físico y la evasión.
attr-focus = Concentración
attr-focus-tooltip = Acorta los lanzamientos y las recargas, y sube un poco el ataque mágico.
attr-mental = Voluntad
attr-mental-tooltip = Sube la defensa mágica y acorta las recargas.
attr-intelligence = Inteligencia
attr-intelligence-tooltip = Sube el ataque mágico y el maná.
attr-constitution = Constitución
attr-constitution-tooltip = Sube la salud y, un poco, la defensa física y la velocidad.
attribute-points = Puntos de atributo

## Descripciones de hechizos y efectos

mana-cost = Costo de maná: { $cost }
# $time ya viene escrito con un decimal.
cooldown-time = Recarga: { $time } s
cooldown-remaining = Listo en { $time } s
not-enough-mana = No te alcanza el maná
ready-to-cast = Listo para lanzar
time-remaining = Quedan { $time } s

## Sobre el jugador

no-stamina = ¡Sin aguante!
respawning-in = Volvés a la pelea en { $seconds ->
    [one] 1 segundo
   *[other] { $seconds } segundos
}

## Línea de estado y avisos

loading = Cargando...
waiting-for-players = Esperando { $count ->
    [one] a 1 jugador
   *[other] a { $count } jugadores
}...
waiting = Esperando que empiece la ronda
round-draw = ¡Empate!
# $team es la letra del equipo.
team-wins-round = ¡El equipo { $team } gana la ronda!
timeout = Se terminó el tiempo
paused = En pausa
team-wins-match = ¡El equipo { $team } gana la partida!
match-starting = La partida está por empezar
get-ready = ¡Preparate!
match-finished = Fin de la partida
learn-phase = Aprender
learn-phase-desc = Gastá tus puntos en hechizos nuevos.
hunt-phase = Cazar
hunt-phase-desc = Cazá monstruos y rivales, y encontrá el tesoro.
stay-alive = ¡Seguí con vida!
protect-treasure = ¡Cuidá el tesoro hasta que se termine el tiempo!
no-team-captured = Ningún equipo se quedó con el tesoro.
round-complete = Ronda terminada
