### Menú principal, diálogos de conexión y dirección del servidor dedicado (español de Argentina).

## Menú principal

welcome-user = ¡Hola, { $username }!
ready-for-battle = La arena te está esperando.
choose-your-path = Elegí tu camino
practice-mode = Práctica
start-lobby = Armar una sala
join-server = Entrar al servidor
waiting-steam-auth = Esperando que Steam inicie tu sesión...
save-server-settings = Primero guardá o cancelá la dirección del servidor.
settings = Opciones
exit = Salir

## Conexión, conexión perdida y partida todavía en juego

connecting-to-server = Conectando con el servidor...
cancel = Cancelar
active-match-found = Partida en juego
connection-lost = Se cortó la conexión
disconnected-from-server = Desconectado del servidor
connection-was-lost = Se perdió la conexión con el servidor.
ok = Aceptar
match-in-progress = Seguís en una partida
match-in-progress-desc = Una partida en la que entraste todavía se está jugando. Volvé a entrar o abandonala.
# $state es el estado de la partida tal como lo informa el servicio de emparejamiento.
match-state = Estado: { $state ->
    [Creating] armándose
    [Deploying] levantando su servidor
    [Ready] lista
    [InProgress] en juego
    [Finished] terminada
    [Failed] fallida
   *[other] { $state }
}
server-info = Servidor: { $ip }:{ NUMBER($port, useGrouping: 0) }
reconnect = Volver a entrar
abandon = Abandonarla

## Dirección del servidor dedicado

dedicated-server = Servidor dedicado
host = Dirección
port = Puerto
edit = Editar
save = Guardar
invalid-port = El puerto tiene que ser un número entero entre 0 y 65535.
