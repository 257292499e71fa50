### Menú principal, diálogos de conexión y dirección del servidor dedicado (español de España).

## Menú principal

welcome-user = ¡Hola, { $username }!
ready-for-battle = La arena te espera.
choose-your-path = Elige tu camino
practice-mode = Práctica
start-lobby = Crear una sala
join-server = Unirse al servidor
waiting-steam-auth = Esperando a que Steam inicie tu sesión...
save-server-settings = Primero guarda o cancela la dirección del servidor.
settings = Ajustes
exit = Salir

## Conexión, conexión perdida y partida todavía en marcha

connecting-to-server = Conectando con el servidor...
cancel = Cancelar
active-match-found = Partida en curso
connection-lost = Conexión perdida
disconnected-from-server = Desconectado del servidor
connection-was-lost = Se ha perdido la conexión con el servidor.
ok = Aceptar
match-in-progress = Sigues en una partida
match-in-progress-desc = Una partida en la que entraste todavía se está jugando. Vuelve a ella o abandónala.
# $state es el estado de la partida tal como lo da el servicio de emparejamiento.
match-state = Estado: { $state ->
    [Creating] preparándose
    [Deploying] arrancando su servidor
    [Ready] lista
    [InProgress] en curso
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
invalid-port = El puerto debe ser un número entero entre 0 y 65535.
