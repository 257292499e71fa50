### La pantalla de configuración (español de Argentina).

settings-subtitle = Dejá el juego a tu gusto
back = Volver
settings-general = General
settings-audio = Sonido
settings-video = Video
settings-keybinds = Controles
settings-advanced = Avanzado
reset = Restablecer
# Va seguido de ": " y el motivo.
error-invalid-settings = No se puede guardar esta configuración
error-save-failed = No se pudo guardar la configuración

## General

settings-general-title = Configuración general
language = Idioma
language-not-available = No hay otros idiomas disponibles.
preview = Vista previa
settings-language-preview = Así se lee el juego en el idioma que estás usando.
language-change-notice = El idioma nuevo se aplica apenas guardes.
more-settings-soon = Pronto va a haber más opciones.

## Sonido

settings-audio-title = Configuración de sonido
volume-master = Volumen general
volume-effects = Efectos
volume-music = Música
quick-presets = Perfiles
preset-default = Predeterminado
preset-quiet = Bajito
preset-mute = Silencio
audio-settings-note = Los cambios de volumen se aplican apenas guardes.

## Video

settings-video-title = Configuración de video
resolution = Resolución
display-mode = Modo de pantalla
fullscreen = Pantalla completa
windowed = Ventana
vsync = Sincronización vertical
enabled = Activada
disabled = Desactivada
frame-rate-limit = Cuadros por segundo
fps-limit = Límite
unlimited = Sin límite
custom-fps = Personalizado
current-resolution = Tamaño actual de la ventana
video-settings-note = La resolución se aplica en modo ventana; la pantalla completa siempre ocupa todo el monitor.

## Controles

keyboard-controls = Teclado y mouse
gamepad-controls = Joystick
coming-soon = Muy pronto
gamepad-customization-future = Todavía no se pueden cambiar los botones del joystick. Una versión futura te va a dejar reasignarlos.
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

advanced-settings = Configuración avanzada
developer-options = Para desarrollo y pruebas
show-advanced-options = Mostrar opciones avanzadas
backend-configuration = Servicio de emparejamiento
quick-select = Elección rápida
production = Servidores oficiales
local = Servidor local de pruebas
enable-advanced-options = Activá las opciones avanzadas para cambiar la dirección del servicio de emparejamiento.
