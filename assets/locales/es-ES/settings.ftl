### La pantalla de ajustes (español de España).

settings-subtitle = Deja el juego a tu gusto
back = Volver
settings-general = General
settings-audio = Sonido
settings-video = Vídeo
settings-keybinds = Controles
settings-advanced = Avanzado
reset = Restablecer
# Va seguido de ": " y el motivo.
error-invalid-settings = No se pueden guardar estos ajustes
error-save-failed = No se han podido guardar los ajustes

## General

settings-general-title = Ajustes generales
language = Idioma
language-not-available = No hay otros idiomas disponibles.
preview = Vista previa
settings-language-preview = Así se lee el juego en el idioma que usas ahora.
language-change-notice = El nuevo idioma se aplica en cuanto guardes.
more-settings-soon = Pronto habrá más ajustes.

## Sonido

settings-audio-title = Ajustes de sonido
volume-master = Volumen general
volume-effects = Efectos
volume-music = Música
quick-presets = Perfiles
preset-default = Por defecto
preset-quiet = Bajo
preset-mute = Silencio
audio-settings-note = Los cambios de volumen se aplican en cuanto guardes.

## Vídeo

settings-video-title = Ajustes de vídeo
resolution = Resolución
display-mode = Modo de pantalla
fullscreen = Pantalla completa
windowed = Ventana
vsync = Sincronización vertical
enabled = Activada
disabled = Desactivada
frame-rate-limit = Fotogramas por segundo
fps-limit = Límite
unlimited = Sin límite
custom-fps = Personalizado
current-resolution = Tamaño actual de la ventana
video-settings-note = La resolución se aplica en modo ventana; la pantalla completa siempre ocupa todo el monitor.

## Controles

keyboard-controls = Teclado y ratón
gamepad-controls = Mando
coming-soon = Próximamente
gamepad-customization-future = Los botones del mando todavía no se pueden cambiar. Una versión futura te permitirá reasignarlos.
movement = Movimiento
move-forward = Mover arriba
move-backward = Mover abajo
move-left = Mover a la izquierda
move-right = Mover a la derecha
combat = Combate
melee-attack = Ataque cuerpo a cuerpo
block = Bloquear
use-ability = Lanzar hechizo
dash = Impulso
meditate = Meditar
spell-selection = Hechizos
# Va seguido de un espacio y el número de la casilla.
spell-slot = Hechizo
item-slots = Objetos
# Va seguido de un espacio y el número de la casilla.
item-slot = Objeto

## Avanzado

advanced-settings = Ajustes avanzados
developer-options = Para desarrollo y pruebas
show-advanced-options = Mostrar opciones avanzadas
backend-configuration = Servicio de emparejamiento
quick-select = Elección rápida
production = Servidores oficiales
local = Servidor local de pruebas
enable-advanced-options = Activa las opciones avanzadas para cambiar la dirección del servicio de emparejamiento.
